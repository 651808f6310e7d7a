// Screenshot file names (System::TakeScreenshot saves the picture).
#pragma once

#include <string>

// The first of "<base>-01.jpg", "<base>-02.jpg", ... (three digits from 100 on) under which
// nothing (no file, folder, link or FIFO) is in the current folder; a gap is filled before the
// end is extended.
std::string ScreenshotName(const std::string& base);
