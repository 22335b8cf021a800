// How a table step becomes a command for one modem: its generation's spelling, the tokens
// filled from what the modem reported, and the steps that do not apply to it.

#include "platform/modem/ModemSequences.h"

#include <gtest/gtest.h>

using namespace veltrin::modem;

TEST(ModemSequences, StepCommandFollowsTheModem) {
    ModemCaps v253;
    v253.codecId = 4;
    v253.lineLabel = 1;
    v253.speakerLabel = 7;
    ModemCaps hash = v253;
    hash.hashCommands = true;
    hash.hashCid = true;
    ModemCaps bare; // nothing learnt yet: no codec, no speakerphone
    const struct {
        Step step;
        const ModemCaps &caps;
        const char *arg;
        std::optional<QByteArray> command;
    } cases[] = {
        {{.command = "AT+VSM={codec},{rate}", .hashCommand = "AT#VSM={codec},{rate}"},
         v253,
         "",
         "AT+VSM=4,8000"},
        {{.command = "AT+VSM={codec},{rate}", .hashCommand = "AT#VSM={codec},{rate}"},
         hash,
         "",
         "AT#VSM=4,8000"},
        {{.command = "AT+VSM={codec},{rate}"}, bare, "", std::nullopt},
        {{.command = "AT+VLS={line}", .hashCommand = "ATA"}, v253, "", "AT+VLS=1"},
        {{.command = "AT+VLS={line}", .hashCommand = "ATA"}, hash, "", "ATA"},
        {{.command = "AT+VLS={speaker}"}, v253, "", "AT+VLS=7"},
        {{.command = "AT+VLS={speaker}"}, bare, "", std::nullopt},
        {{.command = "AT{cid}=1"}, v253, "", "AT+VCID=1"},
        {{.command = "AT{cid}=1"}, hash, "", "AT#CID=1"},
        // A form without a #CLS spelling is sent as written to every modem.
        {{.command = "AT+VCID=1"}, hash, "", "AT+VCID=1"},
        // The argument goes in last and as it is: it cannot turn into a token.
        {{.command = "ATD{arg}"}, v253, "5551234{codec}", "ATD5551234{codec}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StepCommand(c.step, c.caps, c.arg), c.command) << c.step.command;
}

TEST(ModemSequences, WhatCountsAsTheExpectedAnswer) {
    const struct {
        Expect expect;
        Result result;
        bool expected;
    } cases[] = {
        {Expect::Ok, Result::Ok, true},
        {Expect::Ok, Result::Vcon, false},
        {Expect::Ok, Result::Error, false},
        {Expect::Ok, Result::None, false},
        {Expect::Connected, Result::Ok, true},
        {Expect::Connected, Result::Vcon, true},
        {Expect::Connected, Result::Connect, true},
        {Expect::Connected, Result::Busy, false},
        {Expect::Connected, Result::NoCarrier, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsExpected(c.expect, c.result), c.expected) << int(c.result);
}
