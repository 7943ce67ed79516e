#include "TAL4BaseControl/shared/NumericValidationHelpers.h"

#include <QLineEdit>
#include <QLocale>

#include <gtest/gtest.h>

namespace nvh = TAL4BaseControl::NumericValidationHelpers;

TEST(NumericValidationHelpers, RealFiltersTakeTheUserSeparator)
{
    nvh::SetDecimalSeparator("");
    const char user = QLocale::system().decimalPoint().toLatin1().at(0);
    const char other = user == ',' ? '.' : ',';
    EXPECT_EQ(nvh::UnsignedRealKeyFilter(user), user);
    EXPECT_EQ(nvh::DecimalSeparator(), std::string(1, user));
    EXPECT_EQ(nvh::UnsignedRealKeyFilter(other), 0);
    EXPECT_EQ(nvh::SignedRealKeyFilter(other), 0);
    EXPECT_EQ(nvh::SignedExponentKeyFilter(user), 0);
}

TEST(NumericValidationHelpers, FilterTable)
{
    nvh::SetDecimalSeparator(".");
    struct Case {
        std::int16_t (*filter)(std::int16_t);
        char key;
        bool passes;
    };
    const Case cases[] = {
        {nvh::SignedIntegerKeyFilter, '-', true},  {nvh::SignedIntegerKeyFilter, 13, false},
        {nvh::SignedIntegerKeyFilter, 8, true},    {nvh::UnsignedIntegerKeyFilter, '-', false},
        {nvh::BinaryKeyFilter, '1', true},         {nvh::BinaryKeyFilter, '2', false},
        {nvh::SignedExponentKeyFilter, 'E', true}, {nvh::SignedExponentKeyFilter, 13, true},
        {nvh::SignedRealKeyFilter, 'e', true},     {nvh::SignedRealKeyFilter, '.', true},
        {nvh::SignedRealKeyFilter, 22, false},     {nvh::UnsignedRealKeyFilter, '-', false},
        {nvh::UnsignedRealKeyFilter, '+', true},   {nvh::UnsignedRealKeyFilter, 3, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.filter(c.key), c.passes ? c.key : 0) << int(c.key);
    nvh::SetDecimalSeparator("");
}

TEST(NumericValidationHelpers, Validators)
{
    const QString sep = QLocale::system().decimalPoint();
    QLineEdit box(QStringLiteral("3") + sep + QStringLiteral("7"));
    EXPECT_FALSE(nvh::ValidateIntegerText(&box, 1));
    EXPECT_EQ(box.text(), QStringLiteral("3") + sep + QStringLiteral("7"));
    box.setText(QStringLiteral("-2") + sep + QStringLiteral("5"));
    EXPECT_FALSE(nvh::ValidatePositiveRealText(&box, 1));
    EXPECT_EQ(box.text(), QStringLiteral("2") + sep + QStringLiteral("5"));
    box.setText(QStringLiteral("word"));
    EXPECT_TRUE(nvh::ValidatePositiveRealText(&box, 4));
    EXPECT_EQ(box.text(), QStringLiteral("4"));
    box.setText({});
    EXPECT_TRUE(nvh::ValidateRealText(&box, 0.5));
    EXPECT_EQ(box.text(), QStringLiteral("0") + sep + QStringLiteral("5"));
}
