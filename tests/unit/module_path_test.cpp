// SPDX-License-Identifier: MIT
#include "common/ModulePath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

struct NormalizeCase {
    const char* base;
    const char* path;
    const char* result;
};

class AppendPathNormalizedTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(AppendPathNormalizedTest, ResolvesDotsAndSlashes) {
    std::string base = GetParam().base;
    Common::AppendPathNormalized(base, GetParam().path);
    EXPECT_EQ(base, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AppendPathNormalizedTest,
    ::testing::Values(NormalizeCase{"/home/u", "a/./b//c/../d/", "/home/u/a/b/d"},
                      NormalizeCase{"/home/u", "../../../x", "/x"},
                      NormalizeCase{"/home/u", "/etc/x", "/etc/x"},
                      NormalizeCase{"", "/opt//lib/./libx.so", "/opt/lib/libx.so"},
                      NormalizeCase{"/", "..", "/"},
                      NormalizeCase{"/a", ".../.hidden", "/a/.../.hidden"}));

TEST(ModulePathTest, LastComponentIsTheName) {
    EXPECT_EQ(Common::LastPathComponent("/opt/lib/libx.so"), "libx.so");
    EXPECT_EQ(Common::LastPathComponent("libx.so"), "libx.so");
    EXPECT_EQ(Common::LastPathComponent(""), "");
}

std::string ExecutableTarget() {
    return std::filesystem::read_symlink("/proc/self/exe");
}

TEST(ModulePathTest, NameWithoutDirectoryMeansTheExecutable) {
    EXPECT_EQ(Common::ModulePathFromName("libpoolbridge.so.1"), ExecutableTarget());
    EXPECT_EQ(Common::ModulePathFromName(""), ExecutableTarget());
}

TEST(ModulePathTest, RelativeNameIsResolvedAgainstCurrentDirectory) {
    const std::string cwd = std::filesystem::current_path();
    EXPECT_EQ(Common::ModulePathFromName("lib/../x/./libp.so"), cwd + "/x/libp.so");
}

TEST(ModulePathTest, RecordedNameIsTheModuleThatHoldsTheCode) {
    Common::RecordModuleName();
    ASSERT_NE(Common::RecordedModuleName(), nullptr);
    EXPECT_TRUE(std::filesystem::equivalent(Common::ModulePath(), "/proc/self/exe"));
    EXPECT_EQ(Common::ModuleName(), "unit_tests");
}

}  // namespace
