// Shared test helpers; see the files beside this one.
#pragma once
