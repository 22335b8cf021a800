#pragma once

#include <QString>

namespace veltrin {

// Message ids of the program's string table that callers name.
enum TStringId : int {
    strPagingTip = 100,
    strPagerDelimiters = 101,
    strWhyAreaCodes = 102,
    strSpeechLoad = 400,
    strSpeechNoTags = 401,
    strEmptyGreetingList = 402,
    strSpeechFailed = 403,
    strSpeechReady = 404,
    strRecordWhenCallStarts = 407,
    strNoVoiceForGreeting = 207,
    strNameKeyedEntry = 209,
    strNoAreaCodes = 210,
    strModemSwitched = 212,
    strForgetAnswers = 213,
    strRecordingNotice = 215,
    strNotVoiceModem = 311, // holds "%s" for the device name
    strNoModems = 312,
};

// The string-table text of an id; empty for an id the table does not hold.
QString LoadStr(int id);

} // namespace veltrin
