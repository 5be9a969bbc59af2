// The SDK beside the library, for the layering fixture's sources to reach.
#pragma once
