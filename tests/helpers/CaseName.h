#pragma once

#include <gtest/gtest.h>

#include <string>

#if !defined(_WIN32)
#include <cstring>
#endif

namespace talmerix {

// The name generator of the parameterised tests whose cases carry a name field.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& testCase) const {
        return std::string(testCase.param.name);
    }
};

#if !defined(_WIN32)
// The name generator of the tests parameterised by a signal number: INT, TERM, ...
struct SignalName {
    std::string operator()(const ::testing::TestParamInfo<int>& testCase) const {
        return sigabbrev_np(testCase.param);
    }
};
#endif

}  // namespace talmerix
