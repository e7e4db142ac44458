// Save makes the new file durable before it takes the old one's place, and the replacement itself
// durable after: the system calls the core makes are recorded as they pass (save_calls.h), so a
// save that skipped the file's flush or the folder's would show here, though its bytes are right.
#include "core/script_io.h"
#include "save_calls.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using save_calls::Call;

struct FlushCase {
    const char* name;
    bool targetExists;
};
void PrintTo(const FlushCase& c, std::ostream* os) {
    *os << c.name;
}
class SaveFlush : public testing::TestWithParam<FlushCase> {};

TEST_P(SaveFlush, FlushesTheFileThenReplacesThenFlushesTheFolder) {
    testsupport::TempDir dir;
    const std::filesystem::path target = dir.path() / "s.zeko";
    if (GetParam().targetExists)
        std::ofstream(target, std::ios::binary) << "old\r\n";
    save_calls::recorded().clear();
    ASSERT_TRUE(quillet::saveScript(target, u"new").ok());
    const std::uint64_t file = save_calls::identity(target);
    const std::uint64_t folder = save_calls::identity(dir.path());
    ASSERT_NE(file, 0u);
    ASSERT_NE(folder, 0u);
    const std::vector<Call> expected = {
        {Call::FlushFile, file, true}, {Call::Replace, file, true}, {Call::FlushFolder, folder, true}};
    EXPECT_EQ(save_calls::recorded(), expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, SaveFlush,
                         testing::Values(FlushCase{"over an existing file", true}, FlushCase{"a new file", false}));

} // namespace
