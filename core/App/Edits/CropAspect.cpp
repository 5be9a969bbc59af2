// The crop aspects' case names, which the usage events and the automation carry.
#include "App/Edits/CropAspect.h"

namespace zoetra {

QString rawValue(CropAspect aspect) {
  switch (aspect) {
    case CropAspect::free:
      return QStringLiteral("free");
    case CropAspect::original:
      return QStringLiteral("original");
    case CropAspect::square:
      return QStringLiteral("square");
    case CropAspect::fourThree:
      return QStringLiteral("fourThree");
    case CropAspect::sixteenNine:
      return QStringLiteral("sixteenNine");
    case CropAspect::nineSixteen:
      return QStringLiteral("nineSixteen");
  }
  return QStringLiteral("free");
}

}  // namespace zoetra
