#pragma once
// The deep-sky catalogue as the records the "deep sky" pipeline draws: one per
// object but the open clusters, in catalogue order. Built once per catalogue,
// not per frame.

#include <cstdint>
#include <string_view>
#include <vector>

#include "data/deep_sky_catalogue.h"
#include "render/records.h"

namespace kc {

std::vector<DsoInstance> build_dso_instances(const DeepSkyCatalogue& catalogue);

// The per-object detail seed from its first name (1 without names).
uint32_t dso_seed(const DeepSkyObject& object);

// Whether a Hubble type names a barred galaxy ("SB..." or holding "B(").
bool dso_barred(std::string_view hubble_type);

// The sprite radiance of an object's catalogued surface brightness.
double dso_radiance(const DeepSkyObject& object);

}  // namespace kc
