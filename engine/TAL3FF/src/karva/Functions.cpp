/*
 * Computes the value of one function node from its id and argument values. ApplyFunction routes by
 * id range: numeric ids go through Numeric, whose switch computes most of them directly and hands
 * the comparison ids to ShortFamily and LongFamily, while ids from 10000 go to ApplyLogicFunction,
 * which reads one bit of a truth table. The tables are built from digit strings at compile time,
 * so there is no setup call and no changing state. Numeric results are passed back as computed,
 * infinite or NaN included, for the caller to judge.
 */
#include "Functions.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace tal3ff {
namespace {

// -- numeric helpers -----------------------------------------------------------

// 1 for a > 0, 0 for a = 0, -1 otherwise (a NaN gives -1).
double Sign(double a) {
    if (a > 0.0) return 1.0;
    // Negative zero compares equal to zero and gives 0.0 here, so only negative values and NaN
    // fall through.
    if (a >= 0.0) return 0.0;
    return -1.0;
}

// Relations of the comparison families, in id order.
enum Relation { Less, Greater, LessEqual, GreaterEqual, Equal, NotEqual };

// How a NaN operand decides a comparison family: rule A takes P for <, <= and =,
// rule B takes P for >, >= and =.
enum NanRule { RuleA, RuleB };

// True when the family takes its first result P for l (relation) r.
bool TakesFirst(Relation relation, NanRule rule, double l, double r) {
    // NaN must be settled before the plain comparisons, which would be false for every relation
    // but !=. With rule A, Less on a NaN takes P, where l < r would have given Q.
    if (std::isnan(l) || std::isnan(r)) {
        switch (relation) {
        case Less:
        case LessEqual: return rule == RuleA;
        case Greater:
        case GreaterEqual: return rule == RuleB;
        case Equal: return true;
        // The reverse of the IEEE comparison, where a NaN differs from everything; here = takes P
        // and != takes Q under both rules.
        case NotEqual: return false;
        }
    }
    switch (relation) {
    case Less: return l < r;
    case Greater: return l > r;
    case LessEqual: return l <= r;
    case GreaterEqual: return l >= r;
    case Equal: return l == r;
    case NotEqual: return l != r;
    }
    // Not reached from the two family functions, whose remainder by 6 is always one of the six
    // relations.
    return false;
}

// Families 46..69: if L rel R then P else Q, all with NaN rule A.
double ShortFamily(int32_t id, double a, double b, double c, double d) {
    // Each family is six consecutive ids, one per Relation in enum order, so reordering that enum
    // would change what the ids mean. Id 59 gives 13, hence family 2 and relation 1: a > 0 ? b :
    // c.
    const int32_t family = (id - 46) / 6;
    const auto relation = static_cast<Relation>((id - 46) % 6);
    switch (family) {
    case 0: return TakesFirst(relation, RuleA, a, b) ? a : b;
    case 1: return TakesFirst(relation, RuleA, a, b) ? 1.0 : 0.0;
    case 2: return TakesFirst(relation, RuleA, a, 0.0) ? b : c;
    default: return TakesFirst(relation, RuleA, a, b) ? c : d;
    }
}

// Families 117..278.
double LongFamily(int32_t id, double a, double b, double c, double d) {
    // The 162 ids form families 0..26, split like the short ones. Id 200 gives 83, hence family 13
    // and relation 5: a + b != c ? a * b : a / c.
    const int32_t family = (id - 117) / 6;
    const auto relation = static_cast<Relation>((id - 117) % 6);
    if (family <= 4) {  // a rel b
        const bool p = TakesFirst(relation, RuleA, a, b);
        switch (family) {
        case 0: return p ? a + b : a - b;
        // Only the chosen side is evaluated, so a zero b matters only when the comparison fails:
        // with Less, a = 2 and b = 0 take the quotient and give infinity.
        case 1: return p ? a * b : a / b;
        case 2: return p ? a + b : a * b;
        case 3: return p ? a + b : std::sin(a * b);
        default: return p ? a + b : std::atan(a * b);
        }
    }
    // These families read three arguments and ignore d. In families 6 to 13 the second result
    // combines a with c and leaves b out, although b took part in the comparison.
    if (family <= 15) {  // a + b rel c
        const double ab = a + b;
        const bool p = TakesFirst(relation, RuleA, ab, c);
        switch (family) {
        case 5: return p ? ab : c;
        case 6: return p ? ab : a + c;
        case 7: return p ? ab : a - c;
        case 8: return p ? ab : a * c;
        case 9: return p ? ab : a / c;
        case 10: return p ? a * b : a + c;
        case 11: return p ? a * b : a - c;
        case 12: return p ? a * b : a * c;
        case 13: return p ? a * b : a / c;
        case 14: return p ? ab + c : std::sin(a * b * c);
        default: return p ? ab + c : std::atan(a * b * c);
        }
    }
    // a + b rel c + d
    const double ab = a + b;
    const double cd = c + d;
    // The rule shows only when a sum is NaN, from a NaN argument or from adding opposite
    // infinities. Less on such a sum gives P, a + b, in family 17 but Q, c - d, in family 22. Rule
    // B covers ids 213..218 and 249..278.
    const NanRule rule = (family == 16 || family >= 22) ? RuleB : RuleA;
    const bool p = TakesFirst(relation, rule, ab, cd);
    switch (family) {
    case 16: return p ? c : d;
    case 17: return p ? ab : cd;
    case 18: return p ? ab : c - d;
    case 19: return p ? ab : c * d;
    case 20: return p ? ab : c / d;
    case 21: return p ? a * b : cd;
    case 22: return p ? a * b : c - d;
    case 23: return p ? a * b : c * d;
    case 24: return p ? a * b : c / d;
    case 25: return p ? std::sin(a * b) : std::sin(c * d);
    default: return p ? std::atan(a * b) : std::atan(c * d);
    }
}

// The result is exactly 1.0 or 0.0, so it can also feed a Boolean function, whose arguments are
// true only at 1.0.
double Bool(bool value) { return value ? 1.0 : 0.0; }

// The C library's pow for a constant exponent or base. Compilers rewrite
// pow(x, 2.0) as x * x, which is rounded correctly where the library's pow is
// not always, so the catalogue's values would differ from the library's in
// the last bit for some arguments. Called through a volatile pointer, the
// function is unknown to the optimiser and the call reaches the library,
// whichever compiler builds the engine.
double LibraryPow(double a, double b)
{
    // The pointer itself is volatile, so it is read again on each call and its target cannot be
    // assumed. Its declared type also selects the double overload of pow.
    static double (*volatile const libraryPow)(double, double) = &::pow;
    return libraryPow(a, b);
}

// Expects an id in 0..278 and all four values filled in; an operation ignores the ones it does not
// name. The default branch does not check the upper range, so ApplyFunction must.
double Numeric(int32_t id, double a, double b, double c, double d) {
    switch (id) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    case 3: return a / b;
    // The remainder takes the sign of a: -7 and 3 give -1. A zero b gives NaN.
    case 4: return std::fmod(a, b);
    case 5: return std::pow(a, b);
    case 6: return std::sqrt(a);
    case 7: return std::exp(a);
    case 8: return LibraryPow(10.0, a);
    case 9: return std::log(a);
    case 10: return std::log10(a);
    // For a very negative a, exp(-a) overflows to infinity and the quotient is 0.0, so the result
    // stays finite.
    case 11: return 1.0 / (std::exp(-a) + 1.0);
    case 12: return std::floor(a);
    case 13: return std::ceil(a);
    case 14: return std::fabs(a);
    case 15: return 1.0 / a;
    case 16: return a;
    case 17: return -a;
    case 18: return std::sin(a);
    case 19: return std::cos(a);
    case 20: return std::tan(a);
    case 21: return 1.0 / std::sin(a);
    case 22: return 1.0 / std::cos(a);
    case 23: return 1.0 / std::tan(a);
    case 24: return std::asin(a);
    case 25: return std::acos(a);
    case 26: return std::atan(a);
    // Arccosecant through the arctangent: a = 2 gives atan(1 / sqrt(3)), about 0.5236, the arcsine
    // of 0.5. Sign restores the sign that squaring loses. Inside -1..1 the root is NaN, and at
    // either end the division gives an infinity that atan turns into half of pi with the sign of
    // a.
    case 27: return std::atan(Sign(a) / std::sqrt(a * a - 1.0));
    case 28:
        // Arcsecant as pi / 2 minus the arccosecant of id 27: a = 2 gives about 1.0472. Written as
        // two comparisons, the test is false for NaN as well as for 1 and -1.
        if (std::fabs(a) < 1.0 || std::fabs(a) > 1.0)
            return 2.0 * std::atan(1.0) - std::atan(Sign(a) / std::sqrt(a * a - 1.0));
        // Gives pi for -1 and 0.0 for 1 without dividing by zero. A NaN argument also arrives here
        // and gives 0.0.
        return a == -1.0 ? 4.0 * std::atan(1.0) : 0.0;
    // The angle has the sign of a and lies within half of pi of zero; a = 0 gives atan of
    // infinity, half of pi.
    case 29: return std::atan(1.0 / a);
    case 30: return std::sinh(a);
    case 31: return std::cosh(a);
    case 32: return std::tanh(a);
    case 33: return 2.0 / (std::exp(a) - std::exp(-a));
    case 34: return 2.0 / (std::exp(-a) + std::exp(a));
    // Beyond about a = 710, exp(a) is infinite, so both parts of the quotient are infinite and the
    // result is NaN.
    case 35: return (std::exp(-a) + std::exp(a)) / (std::exp(a) - std::exp(-a));
    case 36: return std::log(std::sqrt(a * a + 1.0) + a);
    // Finite results need a of at least 1; below that the root is NaN or the logarithm gets no
    // positive argument.
    case 37: return std::log(std::sqrt(a * a - 1.0) + a);
    case 38: return std::log((a + 1.0) / (1.0 - a)) * 0.5;
    // Sign keeps the quotient positive for negative a: at -1 it is (1 - 1.4142) / -1 = 0.4142,
    // whose logarithm is -0.8814, the negative of the result for 1.
    case 39: return std::log((Sign(a) * std::sqrt(a * a + 1.0) + 1.0) / a);
    case 40: return std::log((std::sqrt(1.0 - a * a) + 1.0) / a);
    case 41: return std::log((a + 1.0) / (a - 1.0)) * 0.5;
    // Ids 42 to 45 are NAND, OR, NOR and AND with an argument true from 0.0 upward. A NaN counts
    // as false, so the negation must stay around the whole test: a < 0.0 || b < 0.0 would give 0.0
    // instead of 1.0 for a NaN.
    case 42: return Bool(!(a >= 0.0 && b >= 0.0));
    case 43: return Bool(a >= 0.0 || b >= 0.0);
    case 44: return Bool(!(a >= 0.0 || b >= 0.0));
    case 45: return Bool(a >= 0.0 && b >= 0.0);
    case 70: return 0.0;
    case 71: return 1.0;
    case 72: return 0.0;
    case 73: return 1.0;
    case 74: return 3.141592653589793;
    case 75: return 2.718281828459045;
    case 76: return a * a;
    case 77: return a * a * a;
    case 78: return a * a * a * a;
    case 79: return a * a * a * a * a;
    // A fractional exponent gives NaN for a negative base, so -8 does not give -2. The same holds
    // for the next two ids.
    case 80: return LibraryPow(a, 0.3333333333333333);
    case 81: return LibraryPow(a, 0.25);
    case 82: return LibraryPow(a, 0.2);
    case 83: return std::log(a) / std::log(b);
    case 84: return a + b + c;
    case 85: return a + b + c + d;
    case 86: return a - b - c;
    case 87: return a - b - c - d;
    case 88: return a * b * c;
    case 89: return a * b * c * d;
    case 90: return a / b / c;
    case 91: return a / b / c / d;
    case 92:
    case 93:
    case 94: {  // minimum: ties keep the earlier argument
        double r = a;
        // A NaN makes the comparison false and r stays: a NaN in a is returned, while one in a
        // later argument is passed over.
        if (r > b) r = b;
        if (id >= 93 && r > c) r = c;
        if (id == 94 && r > d) r = d;
        return r;
    }
    case 95:
    case 96:
    case 97: {  // maximum: ties keep the earlier argument
        double r = a;
        // The negated test is true when either side is NaN, so a NaN is taken over and then
        // replaced by the next argument. For id 96, the arguments 5, NaN, 3 give 3; only a NaN in
        // the last argument used is returned.
        if (!(r >= b)) r = b;
        if (id >= 96 && !(r >= c)) r = c;
        if (id == 97 && !(r >= d)) r = d;
        return r;
    }
    case 98: return (a + b) * 0.5;
    case 99: return (a + b + c) * 0.3333333333333333;
    case 100: return (a + b + c + d) * 0.25;
    case 101: return 1.0 / (std::exp(-(a + b)) + 1.0);
    case 102: return 1.0 / (std::exp(-(a + b + c)) + 1.0);
    case 103: return 1.0 / (std::exp(-(a + b + c + d)) + 1.0);
    // The minus sign applies to the square, not to the sum, so the result lies in 0..1 and is 1.0
    // when the sum is 0.
    case 104: return std::exp(-LibraryPow(a, 2.0));
    case 105: return std::exp(-LibraryPow(a + b, 2.0));
    case 106: return std::exp(-LibraryPow(a + b + c, 2.0));
    case 107: return std::exp(-LibraryPow(a + b + c + d, 2.0));
    case 108: return 1.0 - a;
    // Ids 109 to 116 repeat the four connectives with other thresholds: above 0, from 1 upward, or
    // above 1. At a = b = 1, id 110 gives 0.0 but id 112 gives 1.0.
    case 109: return Bool(!(a > 0.0 && b > 0.0));
    case 110: return Bool(!(a >= 1.0 && b >= 1.0));
    case 111: return Bool(a >= 1.0 || b >= 1.0);
    case 112: return Bool(!(a > 1.0 && b > 1.0));
    case 113: return Bool(!(a > 0.0 || b > 0.0));
    case 114: return Bool(!(a >= 1.0 || b >= 1.0));
    case 115: return Bool(a >= 1.0 && b >= 1.0);
    case 116: return Bool(!(a > 1.0 || b > 1.0));
    default:
        // Only 46..69 and 117..278 get this far, since the cases above take the other ids of the
        // range.
        if (id >= 46 && id <= 69) return ShortFamily(id, a, b, c, d);
        return LongFamily(id, a, b, c, d);
    }
}

// -- Boolean truth tables ------------------------------------------------------

// One truth table: 2^inputs output bits, bit i for the combination i with the
// first argument as the most significant bit.
struct TruthTable {
    int inputs = 0;
    // Sixteen bits hold a table of at most four inputs; longer digit strings would need a wider
    // type.
    uint16_t outputs = 0;
};

// The leftmost digit becomes bit 0, the combination with every argument false. "0100" sets bit 1,
// so outputs is 2, and its four digits give two inputs. A single digit gives no inputs, a
// constant.
constexpr TruthTable ParseTruthTable(const char* digits) {
    TruthTable table;
    int count = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        // Dots only group the digits for reading and must not advance the bit position.
        if (*p == '.') continue;
        if (*p == '1') table.outputs = static_cast<uint16_t>(table.outputs | (1u << count));
        ++count;
    }
    while ((1 << table.inputs) < count) ++table.inputs;
    return table;
}

// Output digits of ids 10000..10257, combinations in binary counting order.
constexpr const char* kTruthDigits[] = {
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

constexpr int32_t kLogicCount = kLastLogicFunction - kFirstLogicFunction + 1;
// A string's position is its id minus 10000. The check catches a missing or extra string but not
// two in the wrong order, and an insertion in the middle would renumber all that follow.
static_assert(sizeof(kTruthDigits) / sizeof(kTruthDigits[0]) == kLogicCount);

constexpr std::array<TruthTable, kLogicCount> MakeTruthTables() {
    std::array<TruthTable, kLogicCount> tables{};
    for (int32_t i = 0; i < kLogicCount; ++i) tables[static_cast<size_t>(i)] = ParseTruthTable(kTruthDigits[i]);
    return tables;
}

// Being constexpr, the parsing is finished before the program runs, so lookups need no locking and
// do not depend on initialisation order.
constexpr std::array<TruthTable, kLogicCount> kTruthTables = MakeTruthTables();

}  // namespace

double ApplyFunction(int32_t id, const double* args, int32_t n) {
    if (id >= kFirstNumericFunction && id <= kLastNumericFunction) {
        // Arguments beyond the node's arity read as 0.0, so that a function
        // set that declares a smaller arity than the operation names still
        // reads only its own arguments.
        double v[4] = {0.0, 0.0, 0.0, 0.0};
        // Arguments past the fourth are ignored, since no numeric operation reads more.
        for (int32_t i = 0; i < n && i < 4; ++i) v[i] = args[i];
        return Numeric(id, v[0], v[1], v[2], v[3]);
    }
    if (id > 9999 && id < 11000) return ApplyLogicFunction(id, args, n);
    std::fputs(kUnknownFunctionMessage, stdout);
    std::fputc('\n', stdout);
    // The value is finite, so a caller testing only for non-finite results carries on; the printed
    // line is the only sign of the unknown id.
    return 0.0;
}

bool LogicTruthTable(int32_t id, int32_t& inputs, uint32_t& outputs) {
    // On false, inputs and outputs keep what the caller had in them.
    if (id < kFirstLogicFunction || id > kLastLogicFunction) return false;
    const TruthTable& table = kTruthTables[static_cast<size_t>(id - kFirstLogicFunction)];
    inputs = table.inputs;
    outputs = table.outputs;
    return true;
}

double ApplyLogicFunction(int32_t id, const double* args, int32_t n) {
    if (id < kFirstLogicFunction || id > kLastLogicFunction) return 0.0;
    // The tables use at most four of these slots. Starting them all as false lets a node with
    // fewer arguments than its table still form a full combination.
    bool in[8] = {false, false, false, false, false, false, false, false};
    for (int32_t i = 0; i < n && i < 8; ++i) in[i] = IsLogicTrue(args[i]);
    const TruthTable& table = kTruthTables[static_cast<size_t>(id - kFirstLogicFunction)];
    unsigned combination = 0;
    // Shifting before each argument leaves the first as the most significant bit, the order
    // ParseTruthTable stores. For id 10022, "0100", arguments 0 and 1 give combination 1 and the
    // result 1.0, while 1 and 0 give combination 2 and 0.0. A table without inputs skips the loop
    // and reads bit 0.
    for (int i = 0; i < table.inputs; ++i) combination = (combination << 1) | (in[i] ? 1u : 0u);
    return ((table.outputs >> combination) & 1u) != 0 ? 1.0 : 0.0;
}

}  // namespace tal3ff
