// SPDX-License-Identifier: MIT
// The Prometheus text the metrics command prints, from configurations built here.
#include <gtest/gtest.h>

#include "PrometheusText.h"

namespace PoolbridgeCli {
namespace {

TEST(PrometheusText, LabelValuesAreEscaped) {
    EXPECT_EQ(EscapedLabelValue("plain"), "plain");
    EXPECT_EQ(EscapedLabelValue("a\"b"), "a\\\"b");
    EXPECT_EQ(EscapedLabelValue("back\\slash"), "back\\\\slash");
    EXPECT_EQ(EscapedLabelValue("two\nlines"), "two\\nlines");
    EXPECT_EQ(EscapedLabelValue("bad\xff"), "bad\xef\xbf\xbd");
    EXPECT_EQ(EscapedLabelValue("gr\xc3\xb6\xc3\x9f"
                                "e"),
              "gr\xc3\xb6\xc3\x9f"
              "e");
}

// A failed query gives the success gauge and the duration, and nothing that could be stale.
TEST(PrometheusText, DownSnapshotHasOnlyTheSuccessGaugeAndTheDuration) {
    MetricsSnapshot down;
    down.durationSeconds = 0.25;
    EXPECT_EQ(PrometheusText(down),
              "# HELP poolbridge_up 1 when the configuration query succeeded, 0 when it failed.\n"
              "# TYPE poolbridge_up gauge\n"
              "poolbridge_up 0\n"
              "# HELP poolbridge_query_duration_seconds How long the configuration query took.\n"
              "# TYPE poolbridge_query_duration_seconds gauge\n"
              "poolbridge_query_duration_seconds 0.25\n");
}

TEST(PrometheusText, UnknownValuesAndPlaceholdersAreLeftOut) {
    MetricsSnapshot snapshot;
    snapshot.up = true;
    Pool known;
    known.ObjectPath = "/p/1";
    known.Name = "tank";
    known.Uuid = "u1";
    known.TotalPhysicalSizeBytes = 1024;
    Pool placeholder;  // two of them would give the same labels
    Filesystem orphan;
    orphan.Name = "orphan";
    orphan.Uuid = "f1";
    orphan.UsedBytes = 7;
    placeholder.Volumes = {orphan};
    snapshot.pools = {known, placeholder, Pool{}};
    std::string text = PrometheusText(snapshot);
    EXPECT_NE(text.find("stratis_pool_size_bytes{pool=\"tank\",uuid=\"u1\"} 1024\n"),
              std::string::npos);
    EXPECT_EQ(text.find("stratis_pool_used_bytes{"), std::string::npos) << text;
    EXPECT_EQ(text.find("stratis_pool_state{"), std::string::npos) << text;
    EXPECT_EQ(text.find("pool=\"\",uuid=\"\""), std::string::npos) << text;
    EXPECT_NE(
        text.find("stratis_filesystem_used_bytes{pool=\"\",filesystem=\"orphan\",uuid=\"f1\"} 7\n"),
        std::string::npos)
        << text;
}

}  // namespace
}  // namespace PoolbridgeCli
