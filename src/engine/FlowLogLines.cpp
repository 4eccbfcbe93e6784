/*
 * Lines sit in full blocks that are shared and never change, plus a tail; push_back seals the tail
 * into a new block once it fills, and ForgetBefore drops the oldest blocks' text but keeps its
 * size in a file.
 */
#include "engine/FlowLogLines.h"

#include <algorithm>

const std::string& TFlowLogLines::operator[](std::size_t index) const {
    // Lines let go of all return this one static empty string, so the reference stays valid.
    static const std::string forgotten;
    const std::size_t block = index / BlockSize;
    if (block < forgottenBlocks_)
        return forgotten;
    if (block < full_.size())
        return (*full_[block])[index % BlockSize];
    return tail_[index - full_.size() * BlockSize];
}

void TFlowLogLines::push_back(std::string line) {
    if (tail_.capacity() < BlockSize)
        tail_.reserve(BlockSize);
    tail_.push_back(std::move(line));
    if (tail_.size() == BlockSize) {
        full_.push_back(std::make_shared<const std::vector<std::string>>(std::move(tail_)));
        tail_ = {};
    }
}

void TFlowLogLines::ForgetBefore(std::size_t index) {
    const std::size_t blocks = std::min(index / BlockSize, full_.size());
    for (; forgottenBlocks_ < blocks; ++forgottenBlocks_) {
        for (const std::string& line : *full_[forgottenBlocks_])
            forgottenBytes_ += line.size() + 2;
        full_[forgottenBlocks_].reset();
    }
}
