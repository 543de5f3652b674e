// Bodies the game reads from the publisher's web services. The first byte
// picks the reader, the second the answer's status and type, the rest is the
// body:
//   0  the analytics collector's acknowledgement of a batch ({"accepted": [ids]})
//   1  the A/B cohort service's answer (an array of cohorts), merged into
//      the cohorts in force from none
//   2  the cross-promotion list (film URLs between commas, each cut with CutHTTP)
// A reader of another answer gets the next number here and its seeds under
// tests/fuzz/seeds/http_answers/.
#include <set>
#include <string>

#include "platform/analytics/analytics_outbox.h"
#include "platform/core/log.h"
#include "platform/http/http_client.h"
#include "sdk/crosspromo.h"
#include "sdk/dudadur_cohort.h"
#include "sdk/vuvavev_azi.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rf::fuzz::QuietLog();
    return 0;
}

namespace {
// The readers above; a new one adds its case below and counts here.
constexpr int kReaders = 3;

// What CutHTTP is: every "\"video_url\":\"" of the text as it was, in one
// pass from the left, removed, then the last character dropped.
std::string CutByHand(std::string_view text) {
    static constexpr std::string_view kMember = "\"video_url\":\"";
    std::string out;
    for (size_t at = 0; at < text.size();) {
        if (text.substr(at, kMember.size()) == kMember) {
            at += kMember.size();
        } else {
            out += text[at++];
        }
    }
    if (!out.empty()) out.pop_back();
    return out;
}

void CohortAnswer(std::string_view body) {
    rf::DudadurCohort::ResetForNewRun();
    rf::VuvavevAzi::ClearSent();
    {
        rf::LogCapture log;
        rf::DudadurCohort::ParseResponse(body);
        bool refused = false;
        for (const rf::LogLine& line : log.Lines()) {
            if (line.text.rfind("cohort answer:", 0) != 0) continue;
            refused = true;
            rf::fuzz::ExpectFileError("cohort answer", line.text);
        }
        const auto& current = rf::DudadurCohort::currentDudadurVariableCohort;
        if (refused && current) rf::fuzz::Broken("a refused cohort answer changed the cohorts in force", "");
    }
    // Merged from none, the cohorts in force are the answer's, one per id.
    if (const auto& current = rf::DudadurCohort::currentDudadurVariableCohort) {
        std::set<std::string> ids;
        for (const rf::DudadurVariableCohort& c : *current)
            if (!ids.insert(c.id).second) rf::fuzz::Broken("two cohorts in force share an id", c.id);
    }
    rf::DudadurCohort::ResetForNewRun();
    rf::VuvavevAzi::ClearSent();
}

void CrosspromoList(std::string_view body) {
    for (const std::string& url : rf::CrosspromoController::ReadVideoList(body))
        if (!rf::CrosspromoController::IsPlayableUrl(url)) rf::fuzz::Broken("a listed film URL is not playable", url);
    const std::string cut = rf::CrosspromoController::CutHTTP(std::string(body));
    if (cut != CutByHand(body)) rf::fuzz::Broken("CutHTTP cut the text otherwise", cut);
}

rf::HttpResponse Answer(uint8_t shape, std::string_view body) {
    static const long kStatuses[] = {200, 201, 204, 299, 300, 400, 500, 0};
    static const char* const kTypes[] = {"application/json", "application/json; charset=utf-8", "text/html", ""};
    rf::HttpResponse r;
    r.status = kStatuses[shape & 7];
    r.contentType = kTypes[(shape >> 3) & 3];
    if (r.status == 0) {
        r.error = rf::HttpError::Connect;
        r.errorText = "POST collector: no connection";
    }
    r.body = std::string(body);
    return r;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string_view body = rf::fuzz::Text(data + 2, size - 2);
    switch (data[0] % kReaders) {
        case 0: {
            std::set<std::string> accepted;
            std::string why;
            if (!rf::AnalyticsOutbox::ReadAcknowledgement(Answer(data[1], body), accepted, why) && why.empty())
                rf::fuzz::Broken("a refused acknowledgement gives no reason", "");
            break;
        }
        case 1: CohortAnswer(body); break;
        case 2: CrosspromoList(body); break;
    }
    return 0;
}
