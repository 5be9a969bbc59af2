// A view header, for the model's sources of the layering fixture to reach.
#pragma once
