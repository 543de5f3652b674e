// Bodies the game reads from the publisher's web services. The first byte
// picks the reader, the second the answer's status and type, the rest is the
// body:
//   0  the analytics collector's acknowledgement of a batch ({"accepted": [ids]})
// A reader of another answer (the A/B cohort list, the cross-promotion list)
// gets the next number here and its seeds under tests/fuzz/seeds/http_answers/.
#include "platform/analytics/analytics_outbox.h"
#include "platform/http/http_client.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rf::fuzz::QuietLog();
    return 0;
}

namespace {
// The readers above; a new one adds its case below and counts here.
constexpr int kReaders = 1;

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
    }
    return 0;
}
