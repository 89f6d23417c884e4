#pragma once

// Points Qt at the test X server (RESTOLO_TEST_DISPLAY, started by tests/run-tests.sh) with the xcb
// platform. Call before QApplication is built; false when no test display is set.
bool useTestDisplay();
