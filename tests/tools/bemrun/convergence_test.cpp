// The extrapolation of a refinement sequence, on manufactured sequences K(h) = K0 + C h^p
// (+ D h^q): the value, the observed order, the honesty of the error estimate and the warnings.
#include "hostlib/convergence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using hostlib::extrapolate;
using hostlib::Extrapolation;

// h = points^(-1/2) of three real Gmsh meshes of the circle (irregular ratios 1.86, 1.94).
const std::vector<double> kMeshH = {1 / std::sqrt(123.0), 1 / std::sqrt(423.0),
                                    1 / std::sqrt(1596.0)};
const std::vector<double> kHalving = {0.4, 0.2, 0.1};
const std::vector<double> kFourLevels = {0.8, 0.4, 0.2, 0.1};

struct Sequence {
  const char* name;
  std::vector<double> h;
  double p, d, q;      // K = 5 + 2 h^p + d h^q
  double oscillation;  // added as oscillation * (-1)^level * h
  bool exact;          // the value is K0 to rounding
  bool warns;
  std::string warning_text;  // a piece of the warning
};

std::vector<double> values(const Sequence& s) {
  std::vector<double> k;
  for (std::size_t i = 0; i < s.h.size(); ++i) {
    const double h = s.h[i];
    k.push_back(5.0 + 2.0 * std::pow(h, s.p) + s.d * std::pow(h, s.q) +
                s.oscillation * (i % 2 == 0 ? 1.0 : -1.0) * h);
  }
  return k;
}

class ManufacturedSequence : public testing::TestWithParam<Sequence> {};

TEST_P(ManufacturedSequence, ValueOrderErrorAndWarning) {
  const Sequence& s = GetParam();
  const std::vector<double> k = values(s);
  const Extrapolation e = extrapolate(s.h, k, 1.0, 5.0);
  if (s.exact) {
    EXPECT_NEAR(e.value, 5.0, 1e-12);
    // Two levels cannot show that the order holds: their estimate is the whole correction;
    // three or more that fit the model claim no more than a quarter of it.
    if (s.h.size() >= 3) {
      EXPECT_LE(e.error, 0.25 * std::abs(k.back() - 5.0) + 1e-12);
    }
  }
  // Honest: the true value lies within the estimate (every sequence here but the oscillating
  // one, whose estimate is only said to be unreliable).
  if (s.oscillation == 0.0) {
    EXPECT_LE(std::abs(e.value - 5.0), e.error + 1e-12) << "value " << e.value;
  }
  if (s.h.size() >= 3 && s.oscillation == 0.0) {
    ASSERT_TRUE(e.observed_order.has_value());
    if (s.d == 0.0) {
      EXPECT_NEAR(*e.observed_order, s.p, 1e-8);
    }
  }
  EXPECT_EQ(!e.warning.empty(), s.warns) << e.warning;
  EXPECT_NE(e.warning.find(s.warning_text), std::string::npos) << e.warning;
  EXPECT_EQ(e.monotone, s.oscillation == 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Extrapolation,
    ManufacturedSequence,
    testing::Values(
        Sequence{"FirstOrderHalving", kHalving, 1.0, 0.0, 2.0, 0.0, true, false, ""},
        Sequence{"FirstOrderMeshRatios", kMeshH, 1.0, 0.0, 2.0, 0.0, true, false, ""},
        Sequence{"FirstOrderTwoLevels", {0.2, 0.1}, 1.0, 0.0, 2.0, 0.0, true, false, ""},
        Sequence{"FirstOrderFourLevels", kFourLevels, 1.0, 0.0, 2.0, 0.0, true, false, ""},
        Sequence{"HigherOrderTerm", kHalving, 1.0, 3.0, 2.0, 0.0, false, false, ""},
        Sequence{"HigherOrderTermMeshRatios", kMeshH, 1.0, -1.0, 1.5, 0.0, false, false, ""},
        Sequence{"HigherOrderTermTwoLevels", {0.2, 0.1}, 1.0, 3.0, 2.0, 0.0, false, false, ""},
        Sequence{"SecondOrder", kHalving, 2.0, 0.0, 2.0, 0.0, false, true, "observed order 2.00"},
        Sequence{"LowOrder", kMeshH, 0.4, 0.0, 2.0, 0.0, false, true, "observed order 0.40"},
        Sequence{"Oscillating", kFourLevels, 1.0, 0.0, 2.0, 3.0, false, true, "not monotone"}),
    [](const testing::TestParamInfo<Sequence>& param) { return std::string(param.param.name); });

TEST(ExtrapolationTest, TwoLevelsObserveNoOrderAndTheErrorIsTheCorrection) {
  const Extrapolation e = extrapolate({0.2, 0.1}, {5.4, 5.2});
  EXPECT_NEAR(e.value, 5.0, 1e-12);
  EXPECT_FALSE(e.observed_order.has_value());
  EXPECT_NEAR(e.error, 0.2, 1e-12);
}

TEST(ExtrapolationTest, ConvergedAndZeroTermsGiveNoWarning) {
  for (const std::vector<double>& k :
       {std::vector<double>{3.0, 3.0, 3.0}, std::vector<double>{1e-17, -2e-17, 3e-17}}) {
    const Extrapolation e = extrapolate(kHalving, k, 1.0, 3.0);
    EXPECT_TRUE(e.warning.empty()) << e.warning;
    EXPECT_NEAR(e.value, k.back(), 1e-15);
  }
}

TEST(ExtrapolationTest, DivergingSequenceIsFlagged) {
  // Differences that grow as h falls: a negative order.
  const Extrapolation e = extrapolate(kHalving, {5.0, 5.1, 5.4}, 1.0, 5.0);
  ASSERT_TRUE(e.observed_order.has_value());
  EXPECT_LT(*e.observed_order, 0.0);
  EXPECT_NE(e.warning.find("far from the expected"), std::string::npos) << e.warning;
}

TEST(ExtrapolationTest, RefusesTooFewLevelsAndSizesThatDoNotFall) {
  EXPECT_THROW(extrapolate({0.1}, {1.0}), std::invalid_argument);
  EXPECT_THROW(extrapolate({0.1, 0.2}, {1.0, 2.0}), std::invalid_argument);
  EXPECT_THROW(extrapolate({0.2, 0.2}, {1.0, 2.0}), std::invalid_argument);
  EXPECT_THROW(extrapolate({0.2, 0.1}, {1.0}), std::invalid_argument);
  EXPECT_THROW(extrapolate({0.2, 0.1}, {1.0, std::nan("")}), std::invalid_argument);
}

TEST(ExtrapolationTest, RichardsonRemovesTheLeadingTerm) {
  // K = 1 + h^2 at h = 0.3 and 0.1 (ratio 3).
  EXPECT_NEAR(hostlib::richardson(0.3, 1.09, 0.1, 1.01, 2.0), 1.0, 1e-14);
}

}  // namespace
