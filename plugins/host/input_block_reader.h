// An input seen as the PDT10 decoder's BlockReader, for the plug-ins that carry the decoder: the
// decoder then streams a block straight from the file through its own bounded buffers, reading
// no further into either stream than it can use.
#pragma once

#include "host/input_source.h"
#include "pdt10.h"

namespace spi {

class InputBlockReader final : public pdt10::BlockReader {
public:
    explicit InputBlockReader(InputSource& input) : m_input(input) {}
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        return m_input.readUpTo(offset, out);
    }

private:
    InputSource& m_input;
};

} // namespace spi
