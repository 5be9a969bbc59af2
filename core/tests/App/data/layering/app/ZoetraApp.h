// The application above the library, for the views of the layering fixture to reach.
#pragma once
