// One A/B cohort as the publisher's web service sends it and as it is stored:
// the variable it sets (`param_name`) and the value, as text.
#pragma once

#include <string>
#include <vector>

namespace rf {

struct DudadurVariableCohort {
    std::string id;  // cohorts are matched by it
    std::string name;
    std::string param_name;
    std::string param_value;
    std::string startTs;  // not checked
    std::string endTs;    // the cohort holds while the current time is strictly before it
    std::string app_id;   // not used

    friend bool operator==(const DudadurVariableCohort&, const DudadurVariableCohort&) = default;
};

// "DudadurCohort.json": {"data": [cohort, ...]}.
struct DudadurVariableCohortData {
    std::vector<DudadurVariableCohort> data;
};

}  // namespace rf
