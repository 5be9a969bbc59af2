// A part that uses another part, which uses it back: two parts in a loop.
#pragma once

#include "App/Model/Stickers/StickersFindingMedia.h"  // named: App/Model/Stickers/ leads back to App/Model/Media/
