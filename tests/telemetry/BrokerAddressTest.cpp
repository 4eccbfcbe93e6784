// The broker's address as an operator writes it: the forms a lab uses are read with their
// default ports, and everything else is refused with a reason that says what is wrong.
#include "telemetry/BrokerAddress.h"

#include <gtest/gtest.h>

TEST(BrokerAddressTest, AddressesThatNameABroker) {
    const struct {
        const char* url;
        const char* host;
        int port;
        bool tls;
        const char* text;
    } cases[] = {
        {"mqtt://broker.lab", "broker.lab", 1883, false, "mqtt://broker.lab:1883"},
        {"mqtt://127.0.0.1:18830", "127.0.0.1", 18830, false, "mqtt://127.0.0.1:18830"},
        {"mqtts://broker.lab", "broker.lab", 8883, true, "mqtts://broker.lab:8883"},
        {"mqtts://broker.lab:9883", "broker.lab", 9883, true, "mqtts://broker.lab:9883"},
        {"MQTT://Broker-2.lab_net:1", "Broker-2.lab_net", 1, false, "mqtt://Broker-2.lab_net:1"},
        {"mqtt://[::1]:1884", "::1", 1884, false, "mqtt://[::1]:1884"},
        {"mqtts://[fe80::1]", "fe80::1", 8883, true, "mqtts://[fe80::1]:8883"},
        {"mqtt://broker.lab/", "broker.lab", 1883, false, "mqtt://broker.lab:1883"},
        {"mqtt://host:65535", "host", 65535, false, "mqtt://host:65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string error;
        const std::optional<TBrokerAddress> address = ParseBrokerUrl(c.url, error);
        ASSERT_TRUE(address) << error;
        EXPECT_EQ(address->Host, c.host);
        EXPECT_EQ(address->Port, c.port);
        EXPECT_EQ(address->Tls, c.tls);
        EXPECT_EQ(address->Text(), c.text);
        EXPECT_EQ(error, "");
    }
}

TEST(BrokerAddressTest, AnythingElseIsRefusedWithItsReason) {
    const struct {
        const char* url;
        const char* reason;
    } cases[] = {
        {"", "write it as mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"},
        {"broker.lab", "write it as mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"},
        {"mqtt:/broker.lab", "write it as mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"},
        {"http://broker.lab", "unknown scheme \"http\""},
        {"tcp://broker.lab:1883", "unknown scheme \"tcp\""},
        {"ws://broker.lab", "unknown scheme \"ws\""},
        {"mqtt://", "no host"},
        {"mqtt://:1883", "no host"},
        {"mqtt://broker.lab:", "the port must be a number from 1 to 65535"},
        {"mqtt://broker.lab:0", "the port must be a number from 1 to 65535"},
        {"mqtt://broker.lab:65536", "the port must be a number from 1 to 65535"},
        {"mqtt://broker.lab:18x3", "the port must be a number from 1 to 65535"},
        {"mqtt://broker.lab:-1", "the port must be a number from 1 to 65535"},
        {"mqtt://broker.lab:1883:1884", "the port must be a number from 1 to 65535"},
        {"mqtt://user:secret@broker.lab", "put them in the credentials file"},
        {"mqtt://broker.lab/orvello", "nothing may follow the host and port"},
        {"mqtt://broker.lab?x=1", "nothing may follow the host and port"},
        {"mqtt://broker.lab#top", "nothing may follow the host and port"},
        {"mqtt://bro ker.lab", "\"bro ker.lab\" is not a host name"},
        {"mqtt://[::1", "an IPv6 address must end with ']'"},
        {"mqtt://[broker]:1883", "\"broker\" is not an IPv6 address"},
        {"mqtt://[::1]x", "write it as mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string error;
        EXPECT_FALSE(ParseBrokerUrl(c.url, error));
        EXPECT_EQ(error.rfind("\"" + std::string(c.url) + "\" is not a broker address: ", 0), 0u)
            << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}
