#include "Fakes.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "qlm/Error.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace TAL4BaseControl;
using fakes::errorOf;

namespace {

bool commaLocale() { return std::getenv("QUILLMAR_EXPECT_COMMA_LOCALE") != nullptr; }

}  // namespace

TEST(RunHelperRead, StoredTextsReadTheSameUnderEveryLocale)
{
    auto run = fakes::makeRun();
    auto& p = *run->Parameters();
    p.SetValueEx("set_gp#Rate", 5, "0.5");
    p.SetValueEx("set_gp#Huge", 5, "1.25E+3");
    p.SetValueEx("set_gen#Genes", 3, "7");
    p.SetValueEx("set_gp#Comma", 5, "0,25");
    p.SetValueEx("set_gp#Word", 5, "abc");

    const qlm::Variant half = RunHelper::GetRunParameter("set_gp#Rate", *run, 0);
    EXPECT_EQ(half.type(), qlm::VarType::Double);
    EXPECT_DOUBLE_EQ(half.toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(RunHelper::GetRunParameter("set_gp#Huge", *run, 0).toDouble(), 1250.0);
    // Another type code comes back as stored.
    EXPECT_EQ(RunHelper::GetRunParameter("set_gen#Genes", *run, 0), qlm::Variant("7"));
    // A comma means the user's locale.
    if (commaLocale()) EXPECT_DOUBLE_EQ(RunHelper::GetRunParameter("set_gp#Comma", *run, 0).toDouble(), 0.25);
    else EXPECT_EQ(errorOf([&] { RunHelper::GetRunParameter("set_gp#Comma", *run, 0); }), 13);
    EXPECT_EQ(errorOf([&] { RunHelper::GetRunParameter("set_gp#Word", *run, 0); }), 13);
    EXPECT_TRUE(RunHelper::TryGetRunParameter("set_gp#Word", *run, 0).isEmpty());
    EXPECT_EQ(RunHelper::GetRunParameterLong("set_gp#Rate", *run), 0);  // 0.5 rounds to even
    EXPECT_EQ(RunHelper::GetRunParameterLong("set_gp#Huge", *run), 1250);
    EXPECT_EQ(RunHelper::GetRunParameterLong("set_gp#Word", *run), RunSettingsSentinels::Missing);
    EXPECT_EQ(RunHelper::GetRunParameterLong("no#such", *run), RunSettingsSentinels::Missing);
    EXPECT_DOUBLE_EQ(RunHelper::GetRunParameterNumber("set_gen#Genes", *run, 0).toDouble(), 7.0);
    EXPECT_EQ(RunHelper::GetRunParameterNumber("run_gen#Author", *run, "x"), qlm::Variant("x"));
}

TEST(RunHelperRead, MissingKeyGivesTheDefaultAndSetNeverCreates)
{
    auto run = fakes::makeRun();
    EXPECT_TRUE(RunHelper::GetRunParameter("no#such", *run, {}).isEmpty());
    EXPECT_EQ(RunHelper::GetRunParameter("no#such", *run, "d"), qlm::Variant("d"));
    RunHelper::SetRunParameter("no#such", 5, *run);
    EXPECT_FALSE(run->Parameters()->FindOrdinal("no#such"));
    run->Parameters()->SetValueEx("set_gen#Head", 3, 7);
    RunHelper::SetRunParameter("set_gen#Head", 9, *run);
    EXPECT_EQ(run->Parameters()->GetValue("set_gen#Head").Type, 3);
    EXPECT_EQ(run->Parameters()->GetValue("set_gen#Head").Value.toInt32(), 9);
}

struct FormatCase {
    qlm::Variant in;
    std::string dash, stat, percent;
};

TEST(RunHelperFormat, SentinelTable)
{
    // Percentages are written with "." here and shown in the user's locale.
    const auto shown = [](std::string text) {
        if (commaLocale())
            for (char& c : text) c = c == '.' ? ',' : c == ',' ? '.' : c;
        return text;
    };
    const FormatCase cases[] = {
        {"-1", "-1", "UNDEFINED", "UNDEFINED"},   {"-1.0", "-1.0", "-1.0", "-1.00%"},
        {"-2", "-2", "--", "--"},                 {"-3", "-3", "-3", "--"},
        {"-11111", "--", "--", "--"},             {"-11111.0", "--", "-11111.0", "-11,111.00%"},
        {"word", "--", "--", "--"},               {"3.5", "3.5", "3.5", "3.50%"},
        {"0", "0", "0", "0%"},                    {"100", "100", "100", "100%"},
        {85.5, "85.5", "85.5", "85.50%"},
    };
    for (const auto& c : cases) {
        const std::string text = c.in.toText();
        EXPECT_EQ(RunHelper::FormatValueOrDash(text), c.dash) << text;
        EXPECT_EQ(RunHelper::FormatStatValue(text), c.stat) << text;
        EXPECT_EQ(RunHelper::FormatPercentValue(c.in), shown(c.percent)) << text;
        EXPECT_EQ(RunHelper::FormatPercentVariant(c.in), shown(c.percent)) << text;
    }
}

TEST(RunHelperFacts, CategoriesCommandsAndLoadData)
{
    EXPECT_EQ(NumericHelpers::ProblemCategoryToString(2), "Time Series Prediction");
    EXPECT_EQ(NumericHelpers::ProblemCategoryToString(10000), "");
    EXPECT_TRUE(RunHelper::IsFFOrTSCategory(2));
    EXPECT_FALSE(RunHelper::IsFFOrTSCategory(1));
    EXPECT_TRUE(RunHelper::IsRunPanelCommand(1076));
    EXPECT_FALSE(RunHelper::IsRunPanelCommand(1087));
    auto run = fakes::makeRun();
    EXPECT_FALSE(RunHelper::IsLoadDataSet(*run));
    run->Parameters()->SetValueEx("data#load_data", 3, 0);
    EXPECT_TRUE(RunHelper::IsLoadDataSet(*run));
    run->Parameters()->SetValueEx("data#load_data", 3, 1);
    EXPECT_FALSE(RunHelper::IsLoadDataSet(*run));
}

TEST(RunHelperFacts, SelectedFunctionsWeightSumsSelectedItemsOnly)
{
    auto run = fakes::makeRun(
        "<item idx='0' name='a' arity='2' selected='1' editable='0' shortdef='' symbol='+' weight='2' itemtype='0' paramlst=''/>"
        "<item idx='1' name='b' arity='2' selected='0' editable='0' shortdef='' symbol='-' weight='5' itemtype='0' paramlst=''/>"
        "<item idx='2' name='c' arity='1' selected='1' editable='0' shortdef='' symbol='s' weight='3' itemtype='0' paramlst=''/>");
    EXPECT_EQ(RunHelper::SelectedFunctionsWeight(*run), 5);
    auto bad = fakes::makeRun(
        "<item idx='0' name='a' arity='2' selected='1' editable='0' shortdef='' symbol='+' weight='x' itemtype='0' paramlst=''/>");
    EXPECT_EQ(RunHelper::SelectedFunctionsWeight(*bad), -1);
}

struct LengthCase {
    std::int32_t genes, head, arity, algorithm, gene, chromosome;
};

TEST(RunHelperChromosome, LengthTable)
{
    const LengthCase cases[] = {
        {3, 7, 2, 0, 15, 45}, {3, 7, 2, 1, 15, 45}, {3, 7, 2, 2, 23, 69}, {3, 7, 2, 3, 23, 69},
        {3, 7, 2, 4, 0, 0},   {3, 7, 2, -1, 0, 0},  {1, 1024, 2, 0, 2049, 2049}, {2, 10, 3, 0, 31, 62},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunHelper::GeneLength(c.head, c.arity, c.algorithm), c.gene) << c.head << " " << c.algorithm;
        EXPECT_EQ(RunHelper::ChromosomeLength(c.genes, c.head, c.arity, c.algorithm), c.chromosome);
    }
    EXPECT_EQ(RunHelper::TailLength(7, 2), 8);
    EXPECT_EQ(errorOf([] { RunHelper::ChromosomeLength(100000, 100000, 2, 0); }), 6);
}

TEST(RunHelperChromosome, LimitIs2049Inclusive)
{
    auto run = fakes::makeRun();  // arity 2
    run->Parameters()->SetValueEx("set_gen#Genes", 3, 1);
    run->Parameters()->SetValueEx("set_gen#Head", 3, 1024);  // 2049
    EXPECT_EQ(RunHelper::GetChromosomeLength(*run), 2049);
    EXPECT_TRUE(RunHelper::IsChromosomeSizeValid(*run));
    run->Parameters()->SetValueEx("set_gen#Genes", 3, 50);
    run->Parameters()->SetValueEx("set_gen#Head", 3, 20);  // 50 x 41 = 2050
    EXPECT_EQ(RunHelper::GetChromosomeLength(*run), 2050);
    EXPECT_FALSE(RunHelper::IsChromosomeSizeValid(*run));
}

struct ReduceCase {
    std::int32_t genes, head, arity, mode, algorithm, outGenes, outHead;
};

TEST(RunHelperChromosome, ReduceHeadAndGenesTable)
{
    const ReduceCase cases[] = {
        {200, 10, 2, 1, 0, 97, 10},   // keeps the head, most genes that fit (97 x 21 = 2037)
        {2, 500, 2, 0, 0, 1, 1024},   // head 512 gives 2050: one gene, head 1024
        {10, 50, 2, 1, 2, 13, 50},    // 2049 / (50 x 3 + 2)
        {1, 5000, 2, 1, 0, 1, 1024},  // one gene alone too long: the head shrinks
        {3, 1000, 3, 1, 0, 1, 682},   // 2048 / 3, rounded down so it fits
        {0, 10, 2, 0, 0, 1, 1024},    // no genes: one, no division by zero
        {5, 10, 0, 0, 0, 5, 10},      // arity 0: the head stays
        {5, 9, 2, 1, 7, 5, 9},        // unknown algorithm: nothing changes
    };
    for (const auto& c : cases) {
        std::int32_t genes = c.genes, head = c.head;
        RunHelper::ReduceHeadAndGenes(genes, head, c.arity, c.mode, c.algorithm);
        EXPECT_EQ(genes, c.outGenes) << c.genes << "/" << c.head << " mode " << c.mode;
        EXPECT_EQ(head, c.outHead) << c.genes << "/" << c.head << " mode " << c.mode;
        EXPECT_LE(RunHelper::ChromosomeLength(genes, head, c.arity, c.algorithm), kChromosomeLimit);
    }
}

TEST(RunHelperChromosome, FitChromosomeToLimitWritesBackAndSyncsComplexity)
{
    auto run = fakes::makeRun();
    auto& p = *run->Parameters();
    p.SetValueEx("set_gen#Genes", 3, 200);
    p.SetValueEx("set_gen#Head", 3, 10);
    p.SetValueEx("set_gen#ACIMaxComplexity", 3, 300);
    RunHelper::FitChromosomeToLimit(*run, 1);
    EXPECT_EQ(p.GetValue("set_gen#Genes").Value.toInt32(), 97);
    EXPECT_EQ(p.GetValue("set_gen#Head").Value.toInt32(), 10);
    EXPECT_EQ(p.GetValue("set_gen#ACIMaxComplexity").Value.toInt32(), 97);

    // Within the limit only the complexity moves, and only up.
    p.SetValueEx("set_gen#Genes", 3, 4);
    p.SetValueEx("set_gen#ACIMaxComplexity", 3, 2);
    RunHelper::FitChromosomeToLimit(*run, 1);
    EXPECT_EQ(p.GetValue("set_gen#Genes").Value.toInt32(), 4);
    EXPECT_EQ(p.GetValue("set_gen#ACIMaxComplexity").Value.toInt32(), 4);
    p.SetValueEx("set_gen#ACIMaxComplexity", 3, 9);
    RunHelper::SyncACIMaxComplexity(*run);
    EXPECT_EQ(p.GetValue("set_gen#ACIMaxComplexity").Value.toInt32(), 9);
}
