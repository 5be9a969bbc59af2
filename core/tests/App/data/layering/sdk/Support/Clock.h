// A header of the SDK's own folders, for the layering fixture's sources to reach.
#pragma once
