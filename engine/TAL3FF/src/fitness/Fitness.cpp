/*
 * Scores a model's outputs against the targets under a numeric fitness id, for a whole population,
 * a single model or plain arrays given by a caller. ComputeFitness settles the ids it cannot
 * score, then RawFitness maps the id to its plain measure and makes its passes through Records,
 * which filters records, calls the hook and rounds. FinishedFitness adds the parsimony term and
 * clamps the value. Callers that already hold classification counts or an error sum can skip the
 * pass and enter at the measure through the two PopulationFitnessOf functions. MaximumFitness
 * gives the raw maximum and weight on which the parsimony term is scaled.
 */
#include "Fitness.h"

#include <cmath>
#include <cstdio>

#include "Statistics.h"

namespace tal3ff {
namespace {

// Guarded value of a correlation measure whose outputs are more than a
// thousand times larger than the targets.
constexpr double kMeanRatioValue = 8.180219275664176e-11;

// One pass over the records of a request: the record filter of the id and
// setting, the record hook of the outputs setting, and rounding in place.
class Records {
public:
    // Keeps a reference to the request, so the request must outlive this object. A missing hook
    // switches hooking off, which lets each() call it without a null check.
    Records(const FitnessRequest& request, bool filtered, bool hooked)
        : rq_(request), filtered_(filtered), hooked_(hooked && request.recordHook != nullptr) {}

    double target(int32_t i) const { return rq_.targets[static_cast<size_t>(i) * rq_.targetStride]; }
    double output(int32_t i) const { return rq_.outputs[i]; }

    // Replaces output i by its 0/1 rounding (0 below T, else 1) and returns it.
    double rounded(int32_t i) const {
        // Writes into the caller's output buffer although the method is const. A NaN output fails
        // the comparison and becomes 1. Rounding the same record again changes nothing as long as
        // the threshold lies above 0 and not above 1.
        double& o = rq_.outputs[i];
        o = o < rq_.threshold ? 0.0 : 1.0;
        return o;
    }

    // Calls body(i) for every record taken into account; false when the hook stopped the pass.
    template <typename Body>
    bool each(Body body) {
        for (int32_t i = 0; i < rq_.n; ++i) {
            // The hook runs before the filter, so it also sees records that are then skipped.
            if (hooked_ && !rq_.recordHook(rq_.hookContext, i)) {
                stopped_ = true;
                return false;
            }
            if (filtered_ && !counts(i)) continue;
            body(i);
        }
        return true;
    }

    bool stopped() const { return stopped_; }

private:
    bool counts(int32_t i) const {
        // A missing array means that all records count. The model setting wants exactly 1, the
        // outputs setting takes any nonzero flag.
        if (rq_.setting == FitnessSetting::Model)
            return rq_.definedRecords == nullptr || rq_.definedRecords[i] == 1;
        if (rq_.setting == FitnessSetting::Outputs) return rq_.recordFlags == nullptr || rq_.recordFlags[i] != 0;
        return true;
    }

    const FitnessRequest& rq_;
    bool filtered_;
    bool hooked_;
    bool stopped_ = false;
};

// Ids whose model-setting pass takes only the defined records.
bool IsDefinedFilteredId(int32_t id) {
    // In the measures of these ids nothing is divided by the record count, so a skipped record
    // just adds nothing. An id that takes a mean would still divide by all n records if it were
    // added here.
    return (id >= 0 && id <= 3) || id == 11 || id == 23 || (id >= 34 && id <= 37) || id == 45 || id == 56;
}

// Ids whose outputs-setting pass skips records flagged 0 and counts outliers.
bool IsOutlierId(int32_t id) { return (id >= 0 && id <= 3) || (id >= 34 && id <= 37); }

bool IsCorrelationId(int32_t plain) { return plain == 4 || plain == 15 || plain == 26 || plain == 27; }

// Zero threshold of an error measure, by final id and setting.
double ZeroThreshold(int32_t id, FitnessSetting setting) {
    const bool population = setting == FitnessSetting::Population;
    const bool outputs = setting == FitnessSetting::Outputs;
    // These final ids must be looked up before the plain ones: 42 maps to plain 8, which would
    // give 1e-14 in every setting, while the population and model settings need 1e-12.
    switch (id) {
    case 42:
    case 43: return outputs ? 1e-14 : 1e-12;
    case 44: return outputs ? 1e-8 : 1e-5;
    case 31:
    case 32:
    case 64:
    case 65: return population ? 1e-12 : 1e-14;
    case 33:
    case 66: return population ? 1e-5 : 1e-8;
    default: break;
    }
    switch (PlainFitnessId(id)) {
    case 5:
    case 6:
    case 16:
    case 17:
    case 28:
    case 29: return 1e-9;
    case 7:
    case 18:
    case 30: return 1e-5;
    case 8:
    case 9:
    case 19:
    case 20: return 1e-14;
    case 10:
    case 21: return 1e-8;
    default: return 0.0;
    }
}

// Error-to-fitness rule: E below the threshold is 0; root measures take the
// root after the threshold.
double ErrorFitness(double error, double threshold, bool root) {
    // The threshold applies to the mean before the root. For id 6 a mean square of 4e-10 is under
    // 1e-9 and scores exactly 1000; without this step the root 2e-5 would give about 999.98.
    if (error <= threshold) error = 0.0;
    if (root) error = std::sqrt(error);
    return 1000.0 / (1.0 + error);
}

// The measure of MSE, RMSE and MAE (and their rounded forms) from the sum of
// the record errors.
double ErrorSumMeasure(int32_t id, FitnessSetting setting, double sum, double nd) {
    const int32_t plain = PlainFitnessId(id);
    return ErrorFitness(sum / nd, ZeroThreshold(id, setting), plain == 6 || plain == 17);
}

// The measure of a classification id from its counts.
double ClassificationMeasure(int32_t plain, const ClassificationCounts& k, double nd) {
    const double tp = k.truePositives, tn = k.trueNegatives, fp = k.falsePositives, fn = k.falseNegatives;
    switch (plain) {
    // A model that gets no positive or no negative right scores 0, however many hits it has in the
    // other class.
    case 11: return tp > 0.0 && tn > 0.0 ? tp + tn : 0.0;
    // An empty class makes a quotient 0/0; the NaN runs through to ClampFitness, which turns it
    // into 0. The same holds for ids 14 and 22.
    case 12: return 1000.0 * tp / (tp + fn) * tn / (tn + fp);
    case 14: return 1000.0 * tp / (tp + fp) * tn / (tn + fn);
    case 22: return 1000.0 * tp / (tp + fn) * tn / (tn + fp) * tp / (tp + fp) * tn / (tn + fn);
    case 23: return k.hits;
    case 24: return 1000.0 * k.hits / nd;
    // Meant for plain id 25, the squared hit rate: 80 hits of 100 give 1000 * 0.64 = 640. Any
    // other id would land here too, so callers must pass classification ids only.
    default: {
        const double q = k.hits / nd;
        return 1000.0 * (q * q);
    }
    }
}

// The parsimony term, when the id has one, and the clamp.
double FinishedFitness(const FitnessRequest& request, double f) {
    // A zero score skips the term, so an erroneous chromosome stays at 0 whatever its size. NaN
    // differs from 0 and passes through the term to the clamp.
    if (IsParsimonyFitnessId(request.fitnessId) && f != 0.0)
        f = ParsimonyFitness(f, request.programSize, request.parsimonyWeight, request.rawMaxFitness,
                             request.minProgramSize, request.maxProgramSize);
    return ClampFitness(f);
}

// (o - t) / t, or o itself for a zero target.
double Relative(double o, double t) { return t != 0.0 ? (o - t) / t : o; }

// The deviations of ids 0 to 3 and their variants.
double RecordError(const FitnessRequest& rq, int32_t plain, double o, double t) {
    // Plain ids 2 and 3 use the absolute deviation, 0 and 1 a percentage: target 4 and output 5
    // give 25. For target 0 and output 0.2 the percentage is 20, but 100 under ids 34 and 35 in
    // the model setting.
    if (plain == 2 || plain == 3) return std::fabs(o - t);
    if (t == 0.0 && rq.setting == FitnessSetting::Model && (rq.fitnessId == 34 || rq.fitnessId == 35))
        return o == 0.0 ? 0.0 : 100.0 * std::fabs((o - 0.1) * 10.0);  // against 0.1
    return 100.0 * std::fabs(Relative(o, t));
}

// Gathers five sums in one pass and leaves r to CorrelationFromSums. The result of each() can be
// ignored because RawFitness never hooks the correlation ids.
double CorrelationMeasure(Records& records, int32_t n, bool squared, bool rounded) {
    double st = 0.0, so = 0.0, stt = 0.0, soo = 0.0, sto = 0.0;
    records.each([&](int32_t i) {
        const double t = records.target(i);
        const double o = rounded ? records.rounded(i) : records.output(i);
        st += t;
        so += o;
        stt += t * t;
        soo += o * o;
        sto += t * o;
    });
    const double nd = static_cast<double>(n);
    double r = 0.0;
    if (!CorrelationFromSums(nd, st, so, stt, soo, sto, r)) return 0.0;  // a constant target or output
    double v = squared ? r * r : r;
    // The ratio of the means is taken against at least 1, so targets around zero do not blow it
    // up. A target mean of 0.5 gives d = 1.5, and an output mean of 2000 then gives a ratio of
    // about 1333, over the limit; v is replaced if r * r also exceeds 1e-6.
    double d = std::fabs(st / nd);
    if (d < 1.0) d += 1.0;
    if (std::fabs(so / nd) / d > 1000.0 && r * r > 1e-6)
        v = kMeanRatioValue;
    else if (v >= 0.999999999999999)
        v = 1.0;
    if (!std::isfinite(v)) return 0.0;
    // Without squaring the sign of r is dropped, so a strong negative correlation scores like a
    // positive one.
    return squared ? 1000.0 * v : 1000.0 * std::fabs(v);
}

struct Computed {
    double fitness = 0.0;
    int32_t outliers = 0;
};

// The raw fitness of the plain measure of rq.fitnessId; false when the record hook stopped.
bool RawFitness(const FitnessRequest& rq, Computed& out) {
    const int32_t id = rq.fitnessId;
    const int32_t plain = PlainFitnessId(id);
    const FitnessSetting setting = rq.setting;
    // The filter depends on the setting: defined records for a model, caller's flags for given
    // outputs, none for a population.
    const bool filtered = setting == FitnessSetting::Model    ? IsDefinedFilteredId(id)
                          : setting == FitnessSetting::Outputs ? IsOutlierId(id)
                                                               : false;
    const bool hooked = setting == FitnessSetting::Outputs && !IsCorrelationId(plain);
    const bool countOutliers = setting != FitnessSetting::Population;
    const bool rounded = IsRoundedFitnessId(id);
    const int32_t n = rq.n;
    const double nd = static_cast<double>(n);
    Records records(rq, filtered, hooked);
    double f = 0.0;

    // The mean of the targets: given in the population and model settings,
    // computed from the targets in a pass of its own for the given outputs.
    const auto mean = [&](double& m) {
        // For given outputs this is an extra pass, so the record hook runs through the records
        // here and again in the main pass, and a stop in either one ends the calculation.
        m = rq.targetMean;
        if (setting != FitnessSetting::Outputs) return true;
        double sum = 0.0;
        if (!records.each([&](int32_t i) { sum += records.target(i); })) return false;
        m = sum / nd;
        return true;
    };
    const auto output = [&](int32_t i) { return rounded ? records.rounded(i) : records.output(i); };

    switch (plain) {
    case 0:
    case 2: {  // with selection range
        const double sr = rq.selectionRange;
        if (!records.each([&](int32_t i) {
                const double t = records.target(i);
                double e = RecordError(rq, plain, records.output(i), t);
                // The error is capped at the selection range, so an outlier adds 0 and never
                // lowers the sum. With range 100 an error of 30 adds 70, and one within the
                // precision adds the full 100.
                if (e > sr) {
                    e = sr;
                    // For given outputs, a capped percentage error on a zero target is not
                    // reported as an outlier, though it still adds 0.
                    const bool uncounted = setting == FitnessSetting::Outputs && plain == 0 && t == 0.0;
                    if (countOutliers && !uncounted) ++out.outliers;
                }
                if (e <= rq.precision) e = 0.0;
                f += sr - e;
            }))
            return false;
        break;
    }
    case 1:
    case 3: {  // hits
        if (!records.each([&](int32_t i) {
                const double e = RecordError(rq, plain, records.output(i), records.target(i));
                if (e <= rq.precision)
                    f += 1.0;
                else if (countOutliers)
                    ++out.outliers;
            }))
            return false;
        break;
    }
    case 4:
    case 15:
    case 26:
    case 27:
        f = CorrelationMeasure(records, n, plain == 4 || plain == 15, rounded);
        break;
    case 5:
    case 6:
    case 16:
    case 17: {  // MSE, RMSE
        double sse = 0.0;
        if (!records.each([&](int32_t i) {
                const double d = output(i) - records.target(i);
                sse += d * d;
            }))
            return false;
        f = ErrorSumMeasure(id, setting, sse, nd);
        break;
    }
    case 7:
    case 18: {  // MAE
        double sae = 0.0;
        if (!records.each([&](int32_t i) { sae += std::fabs(output(i) - records.target(i)); })) return false;
        f = ErrorSumMeasure(id, setting, sae, nd);
        break;
    }
    case 11:
    case 12:
    case 14:
    case 22:
    case 23:
    case 24:
    case 25: {  // classification on rounded outputs
        ClassificationCounts k;
        records.each([&](int32_t i) {
            const double t = records.target(i);
            const double o = records.rounded(i);
            // Outputs are 0 or 1 after rounding, so a target with another value is never a hit and
            // enters none of the counts.
            if (o == t) {
                k.hits += 1.0;
                if (t == 1.0) k.truePositives += 1.0;
                if (t == 0.0) k.trueNegatives += 1.0;
            } else {
                if (t == 0.0) k.falsePositives += 1.0;
                if (t == 1.0) k.falseNegatives += 1.0;
            }
        });
        f = ClassificationMeasure(plain, k, nd);
        break;
    }
    case 28:
    case 29:
    case 30: {  // relative MSE, RMSE, MAE
        double sum = 0.0;
        if (!records.each([&](int32_t i) {
                const double rel = Relative(records.output(i), records.target(i));
                sum += plain == 30 ? std::fabs(rel) : rel * rel;
            }))
            return false;
        f = ErrorFitness(sum / nd, ZeroThreshold(id, setting), plain == 29);
        break;
    }
    default: {  // 8, 9, 10 (19, 20, 21 rounded) and 31, 32, 33 (relative): RSE, RRSE, RAE
        double m = 0.0;
        // The mean must be complete before the main pass, since the denominator measures each
        // target against it.
        if (!mean(m)) return false;
        const bool relative = plain >= 31;
        const bool absolute = plain == 10 || plain == 21 || plain == 33;
        const bool root = plain == 9 || plain == 20 || plain == 32;
        double num = 0.0, den = 0.0;
        if (!records.each([&](int32_t i) {
                const double t = records.target(i);
                const double d = relative ? Relative(records.output(i), t) : output(i) - t;
                // The relative form divides the target's deviation by the mean, and takes the
                // target itself when the mean is 0, as Relative does for a zero target.
                const double q = !relative ? t - m : m != 0.0 ? (t - m) / m : t;
                if (absolute) {
                    num += std::fabs(d);
                    den += std::fabs(q);
                } else {
                    num += d * d;
                    den += q * q;
                }
            }))
            return false;
        // The record count cancels out of num / den. Targets 1, 2, 3 with outputs 1, 2, 4 give 1 /
        // 2, so the fitness is 1000 / 1.5, about 666.7. Targets that all equal the mean leave den
        // at 0, and the score is 0 instead of a division by zero.
        f = den == 0.0 ? 0.0 : ErrorFitness(num / den, ZeroThreshold(id, setting), root);
        break;
    }
    }
    out.fitness = f;
    // Also covers the passes above whose result was not tested.
    return !records.stopped();
}

}  // namespace

int32_t PlainFitnessId(int32_t fitnessId) {
    // The parsimony ids repeat the plain ones in order, but the custom id 13 has no such form,
    // hence two offsets: 46 maps to 12 and 47 to 14.
    if (fitnessId >= 34 && fitnessId <= 46) return fitnessId - 34;
    if (fitnessId >= 47 && fitnessId <= 66) return fitnessId - 33;
    return fitnessId;
}

bool IsParsimonyFitnessId(int32_t fitnessId) { return fitnessId >= 34 && fitnessId <= kLastFitnessId; }

bool IsRoundedFitnessId(int32_t fitnessId) {
    const int32_t plain = PlainFitnessId(fitnessId);
    return plain == 11 || plain == 12 || (plain >= 14 && plain <= 25) || plain == 27;
}

bool IsOutputsFitnessId(int32_t fitnessId) {
    // The ids left out are exactly those that IsRoundedFitnessId accepts, so a request for given
    // outputs never has its output buffer rounded.
    return (fitnessId >= 0 && fitnessId <= 10) || fitnessId == 13 || fitnessId == 26 ||
           (fitnessId >= 28 && fitnessId <= 44) || fitnessId == 59 || (fitnessId >= 61 && fitnessId <= 66);
}

double ParsimonyFitness(double fitness, int32_t programSize, double parsimonyWeight, double rawMaxFitness,
                        int32_t minProgramSize, int32_t maxProgramSize) {
    // The bonus grows with the fitness and as the program gets smaller. Fitness 500, weight 0.2,
    // raw maximum 1000 and size 20 in a range of 10 to 30 give 500 + 0.1 * 0.5 = 500.05. The two
    // size limits must differ and the raw maximum must not be 0, as both are divisors.
    return fitness + (parsimonyWeight * fitness / rawMaxFitness) * static_cast<double>(maxProgramSize - programSize) /
                         static_cast<double>(maxProgramSize - minProgramSize);
}

double ClampFitness(double fitness) { return std::isfinite(fitness) && fitness >= 0.0 ? fitness : 0.0; }

FitnessResult ComputeFitness(const FitnessRequest& request) {
    FitnessResult result;
    const int32_t id = request.fitnessId;
    if (id < 0 || id > kLastFitnessId) {
        std::fputs(kUnknownFitnessMessage, stdout);
        std::fputc('\n', stdout);
        result.status = FitnessStatus::UnknownId;
        return result;
    }
    // Tested ahead of the outputs check, which accepts id 13: the caller gets the status Custom
    // and has to run the script itself.
    if (id == kCustomFitnessId) {
        result.status = FitnessStatus::Custom;
        return result;
    }
    const bool outputs = request.setting == FitnessSetting::Outputs;
    if (outputs && !IsOutputsFitnessId(id)) {
        result.status = FitnessStatus::Unsupported;
        return result;
    }
    // The error flag of the request is ignored for given outputs.
    const bool errorFree = outputs || request.errorFree;
    // An erroneous chromosome scores 0; in the model setting the ids with a
    // record filter still make their pass (rounding, outliers) first.
    if (!errorFree && !(request.setting == FitnessSetting::Model && IsDefinedFilteredId(id))) return result;

    Computed computed;
    if (!RawFitness(request, computed)) {
        result.status = FitnessStatus::Stopped;
        // After a stop the outliers counted so far are still reported, but no fitness is set.
        result.outliers = computed.outliers;
        return result;
    }
    // An erroneous chromosome that made its pass is scored from 0.0, so only the rounding and the
    // outlier count remain of it.
    result.fitness = FinishedFitness(request, errorFree ? computed.fitness : 0.0);
    result.outliers = computed.outliers;
    return result;
}

// Tells a caller which record errors to add up for PopulationFitnessOfErrorSum: squares for 5, 6,
// 39 and 40, absolute values for 7 and 41. For None the full pass of ComputeFitness is needed.
ErrorSum ErrorSumOf(int32_t fitnessId) {
    if (fitnessId < 0 || fitnessId > kLastFitnessId || IsRoundedFitnessId(fitnessId)) return ErrorSum::None;
    switch (PlainFitnessId(fitnessId)) {
    case 5:
    case 6: return ErrorSum::Squared;
    case 7: return ErrorSum::Absolute;
    default: return ErrorSum::None;
    }
}

bool IsCountFitnessId(int32_t fitnessId) {
    if (fitnessId < 0 || fitnessId > kLastFitnessId) return false;
    const int32_t plain = PlainFitnessId(fitnessId);
    // The rounded ids 15 to 21 are left out because they need sums over the records, which the
    // counts do not hold.
    return plain == 11 || plain == 12 || plain == 14 || (plain >= 22 && plain <= 25);
}

// The id must have passed IsCountFitnessId, since ClassificationMeasure treats an id it does not
// know as the squared hit rate.
double PopulationFitnessOfCounts(const FitnessRequest& request, const ClassificationCounts& counts) {
    if (!request.errorFree) return 0.0;
    return FinishedFitness(request, ClassificationMeasure(PlainFitnessId(request.fitnessId), counts,
                                                          static_cast<double>(request.n)));
}

// Expects the plain sum over all n records: the mean, the zero threshold and the root of RMSE are
// applied here, so a caller must not apply them first.
double PopulationFitnessOfErrorSum(const FitnessRequest& request, double sum) {
    if (!request.errorFree) return 0.0;
    return FinishedFitness(request,
                           ErrorSumMeasure(request.fitnessId, FitnessSetting::Population, sum,
                                           static_cast<double>(request.n)));
}

FitnessMaximum MaximumFitness(int32_t fitnessId, int32_t n, double selectionRange, double customMaximum) {
    FitnessMaximum m;
    const double records = static_cast<double>(n);
    // The maximum is reached by a perfect raw score at the smallest program size, where
    // ParsimonyFitness adds the whole weight.
    const auto parsimony = [&m](double raw, double weight) {
        m.parsimony = true;
        m.rawMaximum = raw;
        m.parsimonyWeight = weight;
        m.maximum = raw + weight;
    };
    switch (fitnessId) {
    case 0:
    case 2: m.maximum = records * selectionRange; break;
    case 1:
    case 3:
    case 11:
    case 23: m.maximum = records; break;
    case 13: m.maximum = customMaximum; break;
    case 34:
    case 36: {
        // With 100 records and a range of 100 the raw maximum is 10000, the weight 2 and the
        // maximum 10002.
        const double raw = records * selectionRange;
        parsimony(raw, raw * 0.2 * 0.001);
        break;
    }
    case 35:
    case 37:
    case 45:
    case 56: parsimony(records, records * 0.2 * 0.001); break;
    case 38:
    case 42:
    case 43:
    case 59:
    case 64:
    case 65:
        parsimony(1000.0, 2e-6);
        // The literal replaces the sum made in parsimony(), whose last bits could differ from it.
        m.maximum = 1000.000002;
        break;
    default:
        // Ids outside 0 to 66 match neither branch and keep the defaults of FitnessMaximum.
        if (fitnessId >= 4 && fitnessId <= 33) {
            m.maximum = 1000.0;
        } else if (fitnessId >= 39 && fitnessId <= 66) {
            parsimony(1000.0, 0.2);
            m.maximum = 1000.2;
        }
        break;
    }
    return m;
}

}  // namespace tal3ff
