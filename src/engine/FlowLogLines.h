#pragma once
// The data table's lines, kept so that a copy for a background flow log save is cheap: the lines
// sit in blocks of BlockSize, and a full block never changes again, so a copy shares the full
// blocks (a pointer each) and copies only the last, partial block. A copy may be read on another
// thread while the original goes on growing.
//
// A table that grows for a month would hold every row in memory for the one save that writes it
// whole. Rows that are safely in the automatic flow log need not stay: the table can let go of
// the text of its oldest blocks (ForgetBefore) and keeps only their count and their size in a
// file, so that a whole-table save takes them from that file (TFlowLogTable).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFlowLogLines {
public:
    static constexpr std::size_t BlockSize = 1024;

    // Every line ever added, those let go of included.
    std::size_t size() const { return full_.size() * BlockSize + tail_.size(); }
    bool empty() const { return size() == 0; }
    // A line let go of reads as empty.
    const std::string& operator[](std::size_t index) const;
    const std::string& back() const { return (*this)[size() - 1]; }

    void push_back(std::string line);

    // Lets go of the text of every full block that ends at or before index. Copies made before
    // keep theirs.
    void ForgetBefore(std::size_t index);
    // The first line whose text is held; the lines before it take BytesBefore() bytes in a flow
    // log file (each followed by CR LF).
    std::size_t HeldFrom() const { return forgottenBlocks_ * BlockSize; }
    std::uint64_t BytesBefore() const { return forgottenBytes_; }

    // Calls visit(line) for every held line in order.
    template <typename Visit> void ForEach(Visit&& visit) const { ForEachFrom(0, visit); }

    // Calls visit(line) for every held line from index on, in order, without visiting the blocks
    // before it: an append-only save reads only what it has not written yet. Lines let go of are
    // not visited: the visit starts at HeldFrom() at the earliest.
    template <typename Visit> void ForEachFrom(std::size_t index, Visit&& visit) const {
        if (index < HeldFrom())
            index = HeldFrom();
        // Only the first block visited may start part way.
        for (std::size_t block = index / BlockSize, i = index % BlockSize; block < full_.size();
             ++block, i = 0)
            for (; i < BlockSize; ++i)
                visit((*full_[block])[i]);
        const std::size_t tailStart = full_.size() * BlockSize;
        for (std::size_t i = index > tailStart ? index - tailStart : 0; i < tail_.size(); ++i)
            visit(tail_[i]);
    }

private:
    std::vector<std::shared_ptr<const std::vector<std::string>>> full_;
    std::vector<std::string> tail_;
    std::size_t forgottenBlocks_ = 0;
    std::uint64_t forgottenBytes_ = 0;
};
