// The Dialer tab's logic: the spoken form of a number, the dial history file, the speed-dial
// store, and the JPEG picture decoder on good and damaged data.

#include "outgoing/DialPad.h"
#include "outgoing/JpegPicture.h"
#include "tests/testlib/TestEnv.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

TEST(DialPad, SpokenFormOfANumber) {
    EXPECT_EQ(SpokenDialNumber("555-1212"), " 5 55 , 1 2 12");
    EXPECT_EQ(SpokenDialNumber(""), "");
    EXPECT_EQ(SpokenDialNumber("*9"), " *9");
    EXPECT_EQ(SpokenDialNumber("1-800-FLOWERS"), "1 , 8 00,FLOWERS");
}

TEST(DialHistory, NewestFirstAndTwentyInTheFile) {
    TDialHistory h;
    EXPECT_EQ(h.Load(), 0);
    EXPECT_TRUE(h.Dialed("A"));
    EXPECT_TRUE(h.Dialed("B"));
    EXPECT_FALSE(h.Dialed("B"));
    EXPECT_TRUE(h.Dialed("A"));
    EXPECT_EQ(h.Entries(), QStringList({"A", "B", "A"}));
    TDialHistory again;
    EXPECT_EQ(again.Load(), 3);
    EXPECT_EQ(again.Entries(), QStringList({"A", "B", "A"}));

    for (int i = 1; i <= 21; ++i)
        h.Dialed(QString("555-%1").arg(i, 4, 10, QChar('0')));
    EXPECT_EQ(h.Entries().size(), 24); // the list in memory keeps them until the next start
    EXPECT_EQ(test::ReadFile(DialHistoryFileName).size(), 20 * 64);
    again.Load();
    EXPECT_EQ(again.Entries().first(), "555-0021");
    EXPECT_EQ(again.Entries().last(), "555-0002");

    // A 70-character entry is kept to what a record holds; a record without terminator reads
    // to the record's end.
    h.Dialed(QString(70, '7'));
    again.Load();
    EXPECT_EQ(again.Entries().first(), QString(63, '7'));
    ASSERT_TRUE(test::WriteFile(DialHistoryFileName, QByteArray(64, '9') + QByteArray(10, '1')));
    EXPECT_EQ(again.Load(), 1);
    EXPECT_EQ(again.Entries().first(), QString(63, '9'));
}

TEST(SpeedDial, ButtonsSurviveInThePerUserStore) {
    EXPECT_TRUE(ReadSpeedDial(3).IsEmpty());
    ASSERT_TRUE(WriteSpeedDial(3, {"Mom", "555-1234"}));
    const TSpeedDial back = ReadSpeedDial(3);
    EXPECT_EQ(back.Label, "Mom");
    EXPECT_EQ(back.Number, "555-1234");
    EXPECT_TRUE(ReadSpeedDial(4).IsEmpty());
    EXPECT_TRUE(ReadSpeedDial(11).IsEmpty());
    EXPECT_FALSE(WriteSpeedDial(0, {"x", "y"}));
    ASSERT_TRUE(WriteSpeedDial(3, {}));
    EXPECT_TRUE(ReadSpeedDial(3).IsEmpty());
}

TEST(JpegPicture, DecodesTheShippedPictureAndRefusesDamage) {
    QFile file(test::SourceDir() + "/resources/pictures/speeddial.jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    QString error;
    const QImage image = DecodeJpeg(data, &error);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    EXPECT_GT(image.width(), 0);
    EXPECT_LE(image.width(), 64);

    for (const QByteArray &bad :
         {QByteArray(), QByteArray("not a picture"), data.left(data.size() / 2), data.left(20)}) {
        EXPECT_TRUE(DecodeJpeg(bad, &error).isNull());
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
