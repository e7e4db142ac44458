// Points the Linux registry layer at a private folder for one test, so that tests never see
// each other's settings or the user's.
#pragma once

#include "pictorn_fixtures.h"

#include "host/platform/platform.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pictorn_test {

// Gives a test its own XDG_CONFIG_HOME for as long as a RegistryEnv lives, and writes values under
// the Pictorn key through regSet. The static writers carry no state and go wherever the variable
// points, so a RegistryEnv must exist before they are called.
inline constexpr std::string_view kKey = "Software\\Hanowa\\Susie\\Plug-in\\Pictorn";

class RegistryEnv {
public:
    RegistryEnv() {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_old = old;
        setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1);
    }
    ~RegistryEnv() {
        if (m_old)
            setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    // A copy would own a second restore of the same variable.
    RegistryEnv(const RegistryEnv&) = delete;
    RegistryEnv& operator=(const RegistryEnv&) = delete;

    static void set(std::string_view name, spi::platform::RegType type, std::vector<std::uint8_t> data) {
        if (!spi::platform::regSet(kKey, name, type, data))
            throw std::runtime_error("cannot write a registry value");
    }
    // Stored low byte first: 0x123456 becomes 56 34 12 00.
    static void dword(std::string_view name, std::uint32_t v) {
        set(name, spi::platform::RegType::Dword,
            {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
    }
    static void sz(std::string_view name, const std::string& text) {
        std::vector<std::uint8_t> data(text.begin(), text.end());
        // The terminating zero is part of the stored data, so "bg.pdt" takes seven bytes.
        data.push_back(0);
        set(name, spi::platform::RegType::Sz, data);
    }
    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
    std::optional<std::string> m_old;
};

} // namespace pictorn_test
