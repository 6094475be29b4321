// The registry holds every seam registered by the files linked into the
// program, tells required from optional ones and names the required ones
// that are empty, sorted, so the start-up check's message does not depend
// on the order the linker placed the files in.

#include "base/core/seam_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The registry's answer without the seams of the base library itself.
std::string testSeamsLeftEmpty() {
  std::string all = requiredSeamsLeftEmpty() + ", ";
  std::string named;
  for (size_t at = all.find("the test's "); at != std::string::npos; at = all.find("the test's ", at + 1)) {
    if (!named.empty()) named += ", ";
    named += all.substr(at, all.find(", ", at) - at);
  }
  return named;
}

bool g_zebraFilled = false;
bool g_antFilled = false;

// Registered in an order the sorted message must not keep.
const CSeamRegistration kZebra("the test's zebra seam", [] { return g_zebraFilled; });
const CSeamRegistration kAnt("the test's ant seam", [] { return g_antFilled; });
const CSeamRegistration kOptional("the test's optional seam", [] { return false; }, "the test never fills it");

struct SInterface {
  virtual ~SInterface() = default;
  virtual void step() {}
};
struct SImplementation : SInterface {
  void step() override {}
};

TEST(SeamRegistry, NamesTheRequiredSeamsLeftEmptySortedAndNeverAnOptionalOne) {
  const struct {
    bool zebra, ant;
    const char* named;
  } kCases[] = {
      {false, false, "the test's ant seam, the test's zebra seam"},
      {true, false, "the test's ant seam"},
      {false, true, "the test's zebra seam"},
      {true, true, ""},
  };
  for (const auto& c : kCases) {
    g_zebraFilled = c.zebra;
    g_antFilled = c.ant;
    EXPECT_EQ(testSeamsLeftEmpty(), c.named) << c.zebra << c.ant;
  }
  const SSeam* optional = findSeam("the test's optional seam");
  ASSERT_NE(optional, nullptr);
  EXPECT_FALSE(optional->required());
  EXPECT_STREQ(optional->optionalBecause, "the test never fills it");
  ASSERT_NE(findSeam("the test's ant seam"), nullptr);
  EXPECT_TRUE(findSeam("the test's ant seam")->required());
  EXPECT_EQ(findSeam("no such seam"), nullptr);
}

TEST(SeamRegistry, HoldsEachSeamOnce) {
  int32_t ants = 0;
  for (int32_t i = 0; i < getSeamCount(); ++i) ants += std::string(getSeam(i).name) == "the test's ant seam";
  EXPECT_EQ(ants, 1);
  EXPECT_DEATH(CSeamRegistration("the test's ant seam", [] { return true; }),
               "The seam \"the test's ant seam\" is registered twice");
}

TEST(SeamRegistry, AnInterfaceIsImplementedOnlyByADerivedObject) {
  SInterface doNothing;
  SImplementation real;
  EXPECT_FALSE(isImplemented<SInterface>(doNothing));
  EXPECT_TRUE(isImplemented<SInterface>(real));
}

}  // namespace
