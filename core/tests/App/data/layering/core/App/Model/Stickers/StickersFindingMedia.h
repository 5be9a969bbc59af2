// The other half of the loop of two parts.
#pragma once

#include "App/Model/Media/MediaShowingStickers.h"  // named: App/Model/Media/ leads back to App/Model/Stickers/
#include "App/Model/Pictures/DocumentPictures.h"   // passes
