// The function catalogue: every numeric id 0..278 and every Boolean id
// 10000..10257, the NaN rules, the special cases and the unknown ids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Functions.h"

namespace {

using tal3ff::ApplyFunction;
using tal3ff::ApplyLogicFunction;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A value the compiler cannot see, so that expected values below call the
// C library at run time as the engine does (constant folding may round
// differently from the library).
double Runtime(double v) {
    volatile double x = v;
    return x;
}

// The C library's pow and exp reached through pointers the compiler cannot
// see through: it rewrites pow(x, 2.0) as x * x even when x is only known at
// run time, which differs from the library's pow in the last bit for some x.
double (*volatile libraryPow)(double, double) = &::pow;
double (*volatile libraryExp)(double) = &::exp;

// e^-pow(x, 2) as the C library computes it.
double LibraryGaussian(double x) { return libraryExp(-libraryPow(x, 2.0)); }

double Apply(int32_t id, std::vector<double> args) {
    return ApplyFunction(id, args.data(), static_cast<int32_t>(args.size()));
}

// Bit-exact comparison; two NaNs count as equal.
void ExpectSame(double expected, double actual, const std::string& what) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << ": got " << actual;
    } else {
        EXPECT_EQ(expected, actual) << what;
    }
}

struct Case {
    int32_t id;
    std::vector<double> args;
    double expected;
};

std::string Describe(const Case& c) {
    std::string s = "id " + std::to_string(c.id) + " (";
    for (double a : c.args) s += std::to_string(a) + " ";
    return s + ")";
}

// Ids 0..45 and 70..116: one or more cases each, the expected values written
// from the operation the id names.
TEST(FunctionCatalogue, NumericFunctionsComputeTheirOperation) {
    const double a = Runtime(0.7), b = Runtime(1.9), c = Runtime(-2.3), d = Runtime(4.1);
    const double pi = 3.141592653589793;
    const std::vector<Case> cases = {
        {0, {2, 3}, 5.0},
        {1, {2, 3}, -1.0},
        {2, {2, 3}, 6.0},
        {3, {3, 2}, 1.5},
        {3, {1, 0}, kInf},  // no protected division
        {3, {0, 0}, kNaN},
        {4, {7.5, 2}, 1.5},
        {4, {-7.5, 2}, -1.5},
        {5, {2, 10}, 1024.0},
        {5, {-8, 1.0 / 3.0}, kNaN},
        {6, {16}, 4.0},
        {6, {-1}, kNaN},
        {7, {1}, std::exp(Runtime(1.0))},
        {8, {3}, 1000.0},
        {9, {std::exp(Runtime(2.0))}, std::log(std::exp(Runtime(2.0)))},
        {9, {0}, -kInf},
        {9, {-1}, kNaN},
        {10, {1000}, 3.0},
        {11, {0}, 0.5},
        {11, {a}, 1.0 / (std::exp(-a) + 1.0)},
        {12, {-1.5}, -2.0},
        {13, {-1.5}, -1.0},
        {14, {-1.5}, 1.5},
        {15, {4}, 0.25},
        {15, {0}, kInf},
        {16, {a}, a},
        {17, {a}, -a},
        {18, {a}, std::sin(a)},
        {19, {a}, std::cos(a)},
        {20, {a}, std::tan(a)},
        {21, {a}, 1.0 / std::sin(a)},
        {21, {0}, kInf},
        {22, {a}, 1.0 / std::cos(a)},
        {23, {a}, 1.0 / std::tan(a)},
        {24, {0.5}, std::asin(Runtime(0.5))},
        {24, {2}, kNaN},
        {25, {0.5}, std::acos(Runtime(0.5))},
        {26, {1}, std::atan(Runtime(1.0))},
        {27, {2}, std::atan(1.0 / std::sqrt(Runtime(3.0)))},
        {27, {-2}, std::atan(-1.0 / std::sqrt(Runtime(3.0)))},
        {27, {0}, kNaN},  // atan(0 / sqrt(-1))
        {29, {2}, std::atan(Runtime(0.5))},
        {30, {a}, std::sinh(a)},
        {31, {a}, std::cosh(a)},
        {32, {a}, std::tanh(a)},
        {33, {a}, 2.0 / (std::exp(a) - std::exp(-a))},
        {33, {0}, kInf},
        {34, {a}, 2.0 / (std::exp(-a) + std::exp(a))},
        {35, {a}, (std::exp(-a) + std::exp(a)) / (std::exp(a) - std::exp(-a))},
        {36, {a}, std::log(std::sqrt(a * a + 1.0) + a)},
        {37, {b}, std::log(std::sqrt(b * b - 1.0) + b)},
        {37, {a}, kNaN},
        {38, {a}, std::log((a + 1.0) / (1.0 - a)) * 0.5},
        {39, {a}, std::log((std::sqrt(a * a + 1.0) + 1.0) / a)},
        {39, {-a}, std::log((-std::sqrt(a * a + 1.0) + 1.0) / -a)},
        {40, {a}, std::log((std::sqrt(1.0 - a * a) + 1.0) / a)},
        {41, {b}, std::log((b + 1.0) / (b - 1.0)) * 0.5},
        // 42..45 with a NaN operand: the comparison is false.
        {42, {0, 0}, 0.0}, {42, {0, -1}, 1.0}, {42, {kNaN, 1}, 1.0},
        {43, {-1, 0}, 1.0}, {43, {-1, -1}, 0.0}, {43, {kNaN, kNaN}, 0.0},
        {44, {-1, 0}, 0.0}, {44, {-1, -1}, 1.0}, {44, {kNaN, -1}, 1.0},
        {45, {0, 2}, 1.0}, {45, {0, -2}, 0.0}, {45, {1, kNaN}, 0.0},
        {70, {a, b}, 0.0}, {71, {a, b}, 1.0}, {72, {a}, 0.0}, {73, {a}, 1.0},
        {74, {}, pi}, {75, {}, 2.718281828459045},
        {76, {a}, a * a}, {77, {a}, a * a * a}, {78, {a}, a * a * a * a}, {79, {a}, a * a * a * a * a},
        {76, {-3}, 9.0}, {77, {-3}, -27.0}, {78, {-3}, 81.0}, {79, {-3}, -243.0},
        {80, {8}, libraryPow(8.0, 0.3333333333333333)},
        {80, {-8}, kNaN},
        {81, {16}, 2.0},
        {82, {32}, 2.0},
        {83, {8, 2}, std::log(Runtime(8.0)) / std::log(Runtime(2.0))},
        {84, {a, b, c}, a + b + c}, {85, {a, b, c, d}, a + b + c + d},
        {86, {a, b, c}, a - b - c}, {87, {a, b, c, d}, a - b - c - d},
        {88, {a, b, c}, a * b * c}, {89, {a, b, c, d}, a * b * c * d},
        {90, {a, b, c}, a / b / c}, {91, {a, b, c, d}, a / b / c / d},
        // Minimum and maximum, sequential: ties keep the earlier argument.
        {92, {3, 1}, 1.0}, {92, {1, 3}, 1.0},
        {93, {3, 1, 2}, 1.0}, {93, {2, 2, 2}, 2.0}, {93, {5, 4, -1}, -1.0},
        {94, {3, 1, 2, 0.5}, 0.5}, {94, {3, 1, 2, 4}, 1.0},
        {95, {3, 1}, 3.0}, {95, {1, 3}, 3.0},
        {96, {1, 3, 2}, 3.0}, {96, {1, 2, 5}, 5.0},
        {97, {1, 3, 2, 7}, 7.0}, {97, {4, 3, 2, 1}, 4.0},
        {98, {a, b}, (a + b) * 0.5},
        {99, {a, b, c}, (a + b + c) * 0.3333333333333333},
        {100, {a, b, c, d}, (a + b + c + d) * 0.25},
        {101, {a, b}, 1.0 / (std::exp(-(a + b)) + 1.0)},
        {102, {a, b, c}, 1.0 / (std::exp(-(a + b + c)) + 1.0)},
        {103, {a, b, c, d}, 1.0 / (std::exp(-(a + b + c + d)) + 1.0)},
        {104, {a}, LibraryGaussian(a)},
        {105, {a, b}, LibraryGaussian(a + b)},
        {106, {a, b, c}, LibraryGaussian(a + b + c)},
        {107, {a, b, c, d}, LibraryGaussian(a + b + c + d)},
        {108, {a}, 1.0 - a},
        {109, {1, 1}, 0.0}, {109, {1, 0}, 1.0}, {109, {kNaN, 1}, 1.0},
        {110, {1, 1}, 0.0}, {110, {1, 0.99}, 1.0},
        {111, {0, 1}, 1.0}, {111, {0.99, 0}, 0.0}, {111, {kNaN, 0}, 0.0},
        {112, {2, 2}, 0.0}, {112, {1, 2}, 1.0},
        {113, {0, 0.1}, 0.0}, {113, {0, 0}, 1.0}, {113, {kNaN, kNaN}, 1.0},
        {114, {0, 1}, 0.0}, {114, {0, 0.5}, 1.0},
        {115, {1, 1}, 1.0}, {115, {1, 0.5}, 0.0},
        {116, {1, 1.5}, 0.0}, {116, {1, 1}, 1.0},
    };
    for (const Case& item : cases) ExpectSame(item.expected, Apply(item.id, item.args), Describe(item));
}

// The Gaussians 104..107 take the library's pow, also for the arguments where
// it differs from x * x in the last bit: a grid of ordinary arguments and a
// fine one around 0.5, where such arguments are frequent.
TEST(FunctionCatalogue, GaussiansTakeTheLibrarysPow) {
    std::vector<double> grid;
    for (int k = -5000; k <= 5000; ++k) grid.push_back(k / 1000.0);
    for (int k = 0; k <= 20000; ++k) grid.push_back(0.5 + k * 1e-6);
    int folded = 0;
    for (double x : grid) {
        const double expected = LibraryGaussian(x);
        folded += libraryExp(-(x * x)) != expected;
        const std::string at = "x = " + std::to_string(x);
        ExpectSame(expected, Apply(104, {x}), "104 at " + at);
        // The sums the functions form, from parts that add up exactly and not.
        const double q = x * 0.25;
        ExpectSame(LibraryGaussian(x + 0.5), Apply(105, {x, 0.5}), "105 at " + at);
        ExpectSame(LibraryGaussian(q + q + x), Apply(106, {q, q, x}), "106 at " + at);
        ExpectSame(LibraryGaussian(x + 0.0 + 0.0 + 0.0), Apply(107, {x, 0.0, 0.0, 0.0}), "107 at " + at);
        ExpectSame(LibraryGaussian(q + 0.125 + x + -0.125), Apply(107, {q, 0.125, x, -0.125}), "107 at " + at);
        if (::testing::Test::HasFailure()) break;
    }
    // The grid holds arguments where x * x would give another value.
    EXPECT_GT(folded, 0);
    // Some of them named, so that the fault shows without the grid.
    for (double x : {0.503223, 0.504846, 0.506509, 2.759, -4.536}) {
        ASSERT_NE(libraryExp(-(x * x)), LibraryGaussian(x)) << x;
        ExpectSame(LibraryGaussian(x), Apply(104, {x}), "104 at " + std::to_string(x));
    }
}

TEST(FunctionCatalogue, Id28CoversBothBranches) {
    const double pi = 4.0 * std::atan(Runtime(1.0));
    ExpectSame(pi, Apply(28, {-1.0}), "a = -1");
    ExpectSame(0.0, Apply(28, {1.0}), "a = 1");
    ExpectSame(0.0, Apply(28, {kNaN}), "a = NaN");
    // acos(0.5), computed as 2 atan(1) - atan(1 / sqrt(3)).
    ExpectSame(2.0 * std::atan(Runtime(1.0)) - std::atan(1.0 / std::sqrt(Runtime(3.0))), Apply(28, {2.0}), "a = 2");
    EXPECT_NEAR(std::acos(Runtime(0.5)), Apply(28, {2.0}), 1e-15);
    ExpectSame(2.0 * std::atan(Runtime(1.0)) - std::atan(-1.0 / std::sqrt(Runtime(3.0))), Apply(28, {-2.0}), "a = -2");
    ExpectSame(kNaN, Apply(28, {0.5}), "|a| < 1");
}

// The comparison families: id = base + relation, relation in the order
// <, >, <=, >=, =, !=. Each family is given by its L, R, P, Q and NaN rule.
struct Family {
    int32_t base;
    double (*l)(double, double, double, double);
    double (*r)(double, double, double, double);
    double (*p)(double, double, double, double);
    double (*q)(double, double, double, double);
    char nanRule;
};

#define F(expr) [](double a, double b, double c, double d) -> double { (void)a; (void)b; (void)c; (void)d; return (expr); }

const std::vector<Family>& Families() {
    static const std::vector<Family> families = {
        {46, F(a), F(b), F(a), F(b), 'A'},
        {52, F(a), F(b), F(1.0), F(0.0), 'A'},
        {58, F(a), F(0.0), F(b), F(c), 'A'},
        {64, F(a), F(b), F(c), F(d), 'A'},
        {117, F(a), F(b), F(a + b), F(a - b), 'A'},
        {123, F(a), F(b), F(a * b), F(a / b), 'A'},
        {129, F(a), F(b), F(a + b), F(a * b), 'A'},
        {135, F(a), F(b), F(a + b), F(std::sin(a * b)), 'A'},
        {141, F(a), F(b), F(a + b), F(std::atan(a * b)), 'A'},
        {147, F(a + b), F(c), F(a + b), F(c), 'A'},
        {153, F(a + b), F(c), F(a + b), F(a + c), 'A'},
        {159, F(a + b), F(c), F(a + b), F(a - c), 'A'},
        {165, F(a + b), F(c), F(a + b), F(a * c), 'A'},
        {171, F(a + b), F(c), F(a + b), F(a / c), 'A'},
        {177, F(a + b), F(c), F(a * b), F(a + c), 'A'},
        {183, F(a + b), F(c), F(a * b), F(a - c), 'A'},
        {189, F(a + b), F(c), F(a * b), F(a * c), 'A'},
        {195, F(a + b), F(c), F(a * b), F(a / c), 'A'},
        {201, F(a + b), F(c), F(a + b + c), F(std::sin(a * b * c)), 'A'},
        {207, F(a + b), F(c), F(a + b + c), F(std::atan(a * b * c)), 'A'},
        {213, F(a + b), F(c + d), F(c), F(d), 'B'},
        {219, F(a + b), F(c + d), F(a + b), F(c + d), 'A'},
        {225, F(a + b), F(c + d), F(a + b), F(c - d), 'A'},
        {231, F(a + b), F(c + d), F(a + b), F(c * d), 'A'},
        {237, F(a + b), F(c + d), F(a + b), F(c / d), 'A'},
        {243, F(a + b), F(c + d), F(a * b), F(c + d), 'A'},
        {249, F(a + b), F(c + d), F(a * b), F(c - d), 'B'},
        {255, F(a + b), F(c + d), F(a * b), F(c * d), 'B'},
        {261, F(a + b), F(c + d), F(a * b), F(c / d), 'B'},
        {267, F(a + b), F(c + d), F(std::sin(a * b)), F(std::sin(c * d)), 'B'},
        {273, F(a + b), F(c + d), F(std::atan(a * b)), F(std::atan(c * d)), 'B'},
    };
    return families;
}
#undef F

TEST(FunctionCatalogue, ComparisonFamiliesChooseByRelationAndNanRule) {
    // Argument sets with L < R, L = R, L > R and a NaN operand for every
    // family shape (a vs b, a vs 0, a + b vs c, a + b vs c + d).
    const std::vector<std::vector<double>> argumentSets = {
        {0.5, 1.5, 2.5, 3.5},   // a < b, a > 0, a + b < c, a + b < c + d
        {1.5, 1.5, 3.0, 0.0},   // a = b, a + b = c, a + b = c + d
        {2.5, 0.5, 1.0, 0.75},  // a > b, a + b > c, a + b > c + d
        {-1.0, 2.0, 1.0, 0.0},  // a < 0, a + b = c, a + b = c + d
        {0.0, 0.0, 0.0, 0.0},   // a = 0 = R everywhere
        {kNaN, 1.0, 2.0, 3.0},  // NaN in L
        {1.0, 2.0, kNaN, 3.0},  // NaN in R (a + b vs c and c + d)
        {1.0, kNaN, 2.0, 3.0},  // NaN in b: L or R for most families
    };
    for (const Family& f : Families()) {
        for (int32_t rel = 0; rel < 6; ++rel) {
            const int32_t id = f.base + rel;
            for (const auto& v : argumentSets) {
                const double a = v[0], b = v[1], c = v[2], d = v[3];
                const double l = f.l(a, b, c, d), r = f.r(a, b, c, d);
                bool takeP = false;
                if (std::isnan(l) || std::isnan(r)) {
                    // A: P for <, <=, =; B: P for >, >=, =.
                    const bool lessLike = rel == 0 || rel == 2;
                    const bool greaterLike = rel == 1 || rel == 3;
                    takeP = rel == 4 || (f.nanRule == 'A' ? lessLike : greaterLike);
                } else {
                    const bool results[6] = {l < r, l > r, l <= r, l >= r, l == r, l != r};
                    takeP = results[rel];
                }
                const double expected = takeP ? f.p(a, b, c, d) : f.q(a, b, c, d);
                ExpectSame(expected, Apply(id, v), Describe({id, v, expected}));
            }
        }
    }
}

TEST(FunctionCatalogue, ComparisonFamilyExamples) {
    ExpectSame(3.0, Apply(117, {1, 2}), "117 a < b gives a + b");
    ExpectSame(1.0, Apply(117, {2, 1}), "117 a >= b gives a - b");
    ExpectSame(1.0, Apply(213, {1, 2, 2, 1}), "213 a + b = c + d gives d");
    ExpectSame(2.0, Apply(217, {1, 2, 2, 1}), "217 a + b = c + d gives c");
    ExpectSame(3.0, Apply(214, {5, 2, 3, 1}), "214 a + b > c + d gives c");
    ExpectSame(1.0, Apply(214, {1, 1, 3, 1}), "214 a + b < c + d gives d");
}

TEST(FunctionCatalogue, EveryNumericIdIsDispatched) {
    // No numeric id falls through to the unknown-id message.
    testing::internal::CaptureStdout();
    const double args[4] = {0.25, 0.5, 0.75, 1.0};
    for (int32_t id = 0; id <= 278; ++id) (void)ApplyFunction(id, args, 4);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST(FunctionCatalogue, UnknownIdsWriteTheMessageAndGiveZero) {
    const double args[2] = {1.0, 1.0};
    for (int32_t id : {279, 9999, 11000, -1, 20000}) {
        testing::internal::CaptureStdout();
        const double value = ApplyFunction(id, args, 2);
        EXPECT_EQ("Switch calculadora vazio!\n", testing::internal::GetCapturedStdout()) << id;
        EXPECT_EQ(0.0, value) << id;
    }
    for (int32_t id : {10258, 10999}) {
        testing::internal::CaptureStdout();
        const double value = ApplyFunction(id, args, 2);
        EXPECT_EQ("", testing::internal::GetCapturedStdout()) << id;
        EXPECT_EQ(0.0, value) << id;
    }
}

TEST(FunctionCatalogue, MissingArgumentsReadAsZero) {
    // A node whose declared arity is smaller than the operation needs.
    const double one = 3.0;
    EXPECT_EQ(3.0, ApplyFunction(0, &one, 1));
    EXPECT_EQ(3.0, ApplyFunction(84, &one, 1));
}

// -- Boolean functions ---------------------------------------------------------

// Output digits of 10000..10257 for the first k arguments, combinations in
// binary counting order with the first argument most significant.
const char* const kTruthTables[] = {
    "10", "0001", "0111", "1110", "1000", "0110", "1001", "0000.0001",  // 10000
    "0111.1111", "1111.1110", "1000.0000", "0110.1001", "1001.0110", "0000.0000.0000.0001", "0111.1111.1111.1111", "1111.1111.1111.1110",  // 10008
    "1000.0000.0000.0000", "0110.1001.1001.0110", "1001.0110.0110.1001", "01", "0", "1", "0100", "0010",  // 10016
    "1101", "1011", "10", "1010", "01", "0101", "0", "1",  // 10024
    "0100.0101", "0000.1000", "0101.1101", "1110.1111", "0011.0101", "0101.0011", "0001.0111", "1110.1000",  // 10032
    "0110.1000", "0001.0110", "0001.1011", "0100.1110", "1011.0001", "1110.0100", "0010.0111", "1000.1101",  // 10040
    "0111.0010", "1101.1000", "0001.1101", "0010.1110", "1101.0001", "1110.0010", "0100.0111", "1000.1011",  // 10048
    "0111.0100", "1011.1000", "0101.1100", "1010.0011", "1010.1100", "1100.0101", "0011.1010", "1100.1010",  // 10056
    "0010.0100", "1000.0001", "0100.0010", "0001.1000", "1010.1011", "1111.0001", "0010.1010", "0111.0000",  // 10064
    "1100.1110", "1110.0110", "0000.1101", "0010.0101", "0010.1101", "1100.0110", "0011.0001", "0001.1001",  // 10072
    "1111.0010", "1101.1010", "1101.0010", "0011.1001", "0110.0111", "0111.0011", "1010.0100", "1011.0000",  // 10080
    "1011.0100", "0110.0011", "0010.0000", "0001.0000", "1001.0000", "0000.0100", "1000.0100", "1001.0100",  // 10088
    "1110.1100", "1001.1100", "0000.0010", "1000.0010", "1010.0010", "1001.0010", "1000.1010", "1001.1010",  // 10096
    "1011.1010", "0000.0110", "1010.0110", "1011.0110", "1111.0110", "1001.1110", "1101.1110", "1011.1110",  // 10104
    "0101.1001", "1111.1011", "1111.0111", "1001.1111", "1101.1111", "1011.1111", "0100.0101.0100.0100", "0000.0000.1000.0000",  // 10112
    "1101.1101.0101.1101", "1111.1110.1111.1111", "0001.0110.0110.1000", "1110.1001.1001.0111", "0100.1000.1000.0000", "0000.0001.0001.0110", "0001.0101.1011.1111", "0101.0001.1111.1011",  // 10120
    "0100.0101.1110.1111", "0101.0100.1111.1110", "1011.1111.0001.0101", "1111.1011.0101.0001", "1110.1111.0100.0101", "1111.1110.0101.0100", "0000.0010.0101.0111", "0010.0000.0111.0101",  // 10128
    "0000.1000.0101.1101", "1000.0000.1101.0101", "0101.0111.0000.0010", "0111.0101.0010.0000", "0101.1101.0000.1000", "1101.0101.1000.0000", "0000.0111.1111.0111", "0000.1101.1111.1101",  // 10136
    "0000.1011.1111.1011", "0000.1110.1111.1110", "1111.0111.0000.0111", "1111.1101.0000.1101", "1111.1011.0000.1011", "1111.1110.0000.1110", "0001.0000.0001.1111", "0100.0000.0100.1111",  // 10144
    "0010.0000.0010.1111", "1000.0000.1000.1111", "0001.1111.0001.0000", "0100.1111.0100.0000", "0010.1111.0010.0000", "1000.1111.1000.0000", "0001.0011.1101.1111", "0011.0001.1111.1101",  // 10152
    "0010.0011.1110.1111", "0011.0010.1111.1110", "1101.1111.0001.0011", "1111.1101.0011.0001", "1110.1111.0010.0011", "1111.1110.0011.0010", "0000.0100.0011.0111", "0100.0000.0111.0011",  // 10160
    "0000.1000.0011.1011", "1000.0000.1011.0011", "0011.0111.0000.0100", "0111.0011.0100.0000", "0011.1011.0000.1000", "1011.0011.1000.0000", "0101.0101.0011.1111", "0101.0101.1111.0011",  // 10168
    "0101.0101.1100.1111", "0101.0101.1111.1100", "1010.1010.0011.1111", "1010.1010.1111.0011", "1010.1010.1100.1111", "1010.1010.1111.1100", "0000.0011.0101.0101", "0011.0000.0101.0101",  // 10176
    "0000.1100.0101.0101", "1100.0000.0101.0101", "0000.0011.1010.1010", "0011.0000.1010.1010", "0000.1100.1010.1010", "1100.0000.1010.1010", "1011.1011.1011.1010", "1111.1111.0000.1110",  // 10184
    "1010.1010.1111.1110", "1111.1111.0101.0100", "1010.0010.0010.0010", "1000.1111.0000.0000", "1000.0000.1010.1010", "1101.0101.0000.0000", "0101.0011.0101.0101", "0101.0101.0011.0101",  // 10192
    "0011.0011.0101.0011", "0011.0101.0011.0011", "0011.0101.0101.0011", "0101.0011.0011.0101", "1010.0001.1010.1010", "1010.1010.0001.1010", "0001.0001.1010.0001", "0001.1010.0001.0001",  // 10200
    "0001.1010.1010.0001", "1010.0001.0001.1010", "1010.0111.1010.1010", "1010.1010.0111.1010", "0111.0111.1010.0111", "0111.1010.0111.0111", "0111.1010.1010.0111", "1010.0111.0111.1010",  // 10208
    "1110.0000.1110.1110", "1110.1110.0101.1110", "0000.0000.1110.0101", "0000.1110.0101.0101", "0000.1110.1110.0101", "1110.0000.0101.1110", "0011.0101", "0000.0000.1010.0011",  // 10216
    "1111.1111.0011.1010", "1111.0000.1010.1010", "1111.0000.0011.1010", "0000.1111.1010.0011", "0100.0000.0000.0000", "0011.1000.0000.0000", "0001.0010.0000.0000", "0000.0000.0001.0000",  // 10224
    "0001.1110.1100.1100", "1010.1110.0010.1100", "0000.1101.0011.1100", "1111.0111.1011.1100", "1111.1111.1011.1100", "0000.0000.0100.0010", "1000.1000.0011.0010", "0000.0000.1000.1010",  // 10232
    "1111.0111.0111.1010", "1111.1111.0111.1010", "1011.0110.0101.0110", "1010.1110.1111.0110", "0010.0011.0010.1110", "1100.0101.1011.1110", "0010.0000.1100.0001", "0000.1100.0010.0001",  // 10240
    "1100.0010.1010.0001", "0000.0001.1011.1001", "0100.1001.0000.0101", "0101.0110.1100.1101", "1111.0011.1101.0011", "1000.1101.0111.0111", "1111.1111.1111.0111", "1101.1110.1111.1111",  // 10248
    "0110.1111.1111.1111", "1101.1111.1111.1111",  // 10256
};

std::string Digits(const char* table) {
    std::string s;
    for (const char* p = table; *p != '\0'; ++p)
        if (*p != '.') s += *p;
    return s;
}

TEST(FunctionCatalogue, BooleanTruthTables) {
    ASSERT_EQ(258u, sizeof(kTruthTables) / sizeof(kTruthTables[0]));
    // Every value other than exactly 1.0 is false.
    const double falseValues[] = {0.0, 0.5, 2.0, -1.0, kNaN, 0.9999999};
    int falseIndex = 0;
    for (int32_t i = 0; i < 258; ++i) {
        const int32_t id = 10000 + i;
        const std::string digits = Digits(kTruthTables[i]);
        int k = 0;
        while ((1u << k) < digits.size()) ++k;
        for (unsigned combination = 0; combination < digits.size(); ++combination) {
            // Four arguments; those beyond k alternate to show they do not matter.
            double args[4];
            for (int j = 0; j < 4; ++j) {
                const bool on = j < k ? ((combination >> (k - 1 - j)) & 1u) != 0 : ((combination + j) & 1u) != 0;
                args[j] = on ? 1.0 : falseValues[falseIndex++ % 6];
            }
            const double expected = digits[combination] == '1' ? 1.0 : 0.0;
            EXPECT_EQ(expected, ApplyLogicFunction(id, args, 4)) << id << " combination " << combination;
            EXPECT_EQ(expected, ApplyFunction(id, args, 4)) << id << " combination " << combination;
        }
    }
}

TEST(FunctionCatalogue, BooleanNamedFunctions) {
    const auto f = [](int32_t id, double a, double b) {
        const double args[2] = {a, b};
        return ApplyLogicFunction(id, args, 2);
    };
    EXPECT_EQ(1.0, f(10001, 1.0, 1.0));
    EXPECT_EQ(0.0, f(10001, 1.0, 2.0));     // 2.0 is false
    EXPECT_EQ(0.0, f(10001, 1.0, 0.9999999));
    EXPECT_EQ(1.0, f(10000, 0.0, 0.0));     // not a
    EXPECT_EQ(1.0, f(10002, 0.0, 1.0));     // or
    EXPECT_EQ(0.0, f(10003, 1.0, 1.0));     // nand
    EXPECT_EQ(1.0, f(10004, 0.0, 0.0));     // nor
    EXPECT_EQ(1.0, f(10005, 1.0, 0.0));     // xor
    EXPECT_EQ(0.0, f(10006, 1.0, 0.0));     // nxor
    EXPECT_EQ(1.0, f(10022, 0.0, 1.0));     // b and not a
    EXPECT_EQ(0.0, f(10022, 1.0, 0.0));
    EXPECT_EQ(1.0, f(10023, 1.0, 0.0));     // a and not b
    EXPECT_EQ(0.0, f(10024, 1.0, 0.0));     // not a or b
    EXPECT_EQ(0.0, f(10025, 0.0, 1.0));     // a or not b
    EXPECT_EQ(0.0, f(10020, 1.0, 1.0));
    EXPECT_EQ(1.0, f(10031, 0.0, 0.0));
    // Odd parity of three arguments.
    const double three[3] = {1.0, 1.0, 1.0};
    EXPECT_EQ(1.0, ApplyLogicFunction(10011, three, 3));
}

TEST(FunctionCatalogue, BooleanPositionsBeyondTheArityAreFalse) {
    const double args[2] = {1.0, 1.0};
    // and of four: the two missing arguments count as false.
    EXPECT_EQ(0.0, ApplyLogicFunction(10013, args, 2));
    // nor of four with no argument given: all four are false.
    EXPECT_EQ(1.0, ApplyLogicFunction(10016, args, 0));
}

TEST(FunctionCatalogue, LinkingFunctionsWithTwoArguments) {
    const double args[2] = {6.0, 3.0};
    EXPECT_EQ(9.0, ApplyFunction(0, args, 2));
    EXPECT_EQ(3.0, ApplyFunction(1, args, 2));
    EXPECT_EQ(18.0, ApplyFunction(2, args, 2));
    EXPECT_EQ(2.0, ApplyFunction(3, args, 2));
}

}  // namespace
