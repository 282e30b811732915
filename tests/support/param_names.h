// Names for the cases of parameterised suites, so that a case's name says what it checks
// instead of counting or dumping the parameter's bytes. A suite's case type gets a
// `std::string Name(const Case&)` beside it, made of letters and digits; ByName hands it to
// INSTANTIATE_TEST_SUITE_P.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace pctest {

struct ByName {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return Name(info.param);
    }
};

// Two hexadecimal digits (more for larger values), for register values in names.
inline std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// "odd/even window" -> "OddEvenWindow": words joined, each begun with a capital letter.
inline std::string CamelCase(const std::string& words) {
    std::string out;
    bool start = true;
    for (char ch : words) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (!std::isalnum(c)) {
            start = true;
            continue;
        }
        out += start ? static_cast<char>(std::toupper(c)) : ch;
        start = false;
    }
    return out;
}

}  // namespace pctest
