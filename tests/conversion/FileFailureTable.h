#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

#include "RaisedError.h"
#include "fakes/FakeFileSystem.h"

namespace talmerix {

// A row of a failure table: the step of the reader or the writer that a refusal of the file
// system strikes, the refusal, and the run-time error the step must raise for it.
template <typename Step>
struct FileFailureCase {
    Step step;
    FileFailure failure;
    int error;
};

template <typename Step>
void PrintTo(const FileFailureCase<Step>& c, std::ostream* out) {
    *out << "step " << static_cast<int>(c.step) << ", failure " << static_cast<int>(c.failure)
         << ", error " << c.error;
}

// Runs the rows of a failure table over a fake disk.
template <typename Step>
class FileFailureTable : public testing::TestWithParam<FileFailureCase<Step>> {
protected:
    // Where a row's refusal comes: the count-th call of that kind, whatever the file.
    struct RefusedCall {
        FileCall call;
        int count = 1;
    };

    // Has the disk refuse that call with the row's failure and every other call go through,
    // runs the steps and gives the number of the error they raised.
    template <typename Steps>
    int errorWhenRefused(RefusedCall refused, Steps steps) {
        files.failure = [refused, failure = this->GetParam().failure, calls = 0](
                            FileCall call, std::string_view) mutable {
            return call == refused.call && ++calls == refused.count ? failure : FileFailure::none;
        };
        return raisedError(steps);
    }

    FakeFileSystem files;
};

}  // namespace talmerix
