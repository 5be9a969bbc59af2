// The preferences, which never include the document or the model.
#pragma once

#include "App/Document/Document.h"                 // named: App/Shell/ does not reach App/Document/
#include "App/Model/Window/DocumentWindowModel.h"  // named: App/Shell/ does not reach App/Model/Window/
