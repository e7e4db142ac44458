// The PDT10 decoder's results as interface codes. The decoder knows nothing of the host, but its
// codes were given the interface's numbers so that a result passes through unchanged; the
// static_asserts tie each pair, so a number changed on one side fails to compile instead of
// turning into another code at run time. Included by the plug-ins that carry the decoder.
#pragma once

#include "host/susie.h"
#include "pdt10.h"

namespace spi {

static_assert(toInt(Result::NotImplemented) == pdt10::toInt(pdt10::Result::NotImplemented));
static_assert(toInt(Result::Success) == pdt10::toInt(pdt10::Result::Success));
static_assert(toInt(Result::UnknownFormat) == pdt10::toInt(pdt10::Result::UnknownFormat));
static_assert(toInt(Result::BrokenData) == pdt10::toInt(pdt10::Result::BrokenData));
static_assert(toInt(Result::NoMemory) == pdt10::toInt(pdt10::Result::NoMemory));
static_assert(toInt(Result::MemoryError) == pdt10::toInt(pdt10::Result::MemoryError));
static_assert(toInt(Result::FileReadError) == pdt10::toInt(pdt10::Result::ReadError));

// Each decoder result named, so that a code added to the decoder without a counterpart here is
// reported (-Wswitch) rather than cast into whatever interface code has its number.
constexpr Result fromDecoder(pdt10::Result r) {
    switch (r) {
    case pdt10::Result::NotImplemented:
        return Result::NotImplemented;
    case pdt10::Result::Success:
        return Result::Success;
    case pdt10::Result::UnknownFormat:
        return Result::UnknownFormat;
    case pdt10::Result::BrokenData:
        return Result::BrokenData;
    case pdt10::Result::NoMemory:
        return Result::NoMemory;
    case pdt10::Result::MemoryError:
        return Result::MemoryError;
    case pdt10::Result::ReadError:
        return Result::FileReadError;
    }
    return Result::InternalError;
}

} // namespace spi
