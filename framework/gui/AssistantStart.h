#pragma once

#include <QString>

#include <functional>
#include <memory>

class BasicMainWindow;

// The start-up every assistant program shares: fusion style, application and organisation
// names, version 1.0.0 with the build tag, then the main window until the user quits
// (or SIGINT, SIGTERM or SIGHUP end it as closing the window does).
// The window is made by `createWindow` because it needs the application object to exist first.
int runAssistant(int& argc, char** argv, const QString& applicationName, const QString& buildTag,
                 const std::function<std::unique_ptr<BasicMainWindow>()>& createWindow);
