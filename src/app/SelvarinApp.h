// The application object: owns the Qt application and the one main window.
// Main thread only.
#pragma once

namespace selvarin::app {

// Runs the application until the user quits; returns the process exit code.
int runSelvarinApp(int argc, char** argv);

}  // namespace selvarin::app
