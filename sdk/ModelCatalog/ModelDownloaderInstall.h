// What the fetches of one install share.
#pragma once

#include <optional>
#include <string>

#include "ModelCatalog/LinkRefresher.h"
#include "ModelCatalog/ModelDownloader.h"
#include "ModelCatalog/ProgressCounter.h"

namespace beaconry {

struct ModelDownloader::Install {
  const std::optional<std::string>& installationId;
  LinkRefresher& links;
  ProgressCounter& counter;
};

}  // namespace beaconry
