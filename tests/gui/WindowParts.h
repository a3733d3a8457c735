// The main window's frame and its three pages, as the window tests reach their controls.
#pragma once

#include "app/MainWindow.h"
#include "app/WindowFrame.h"
#include "batchpage/BatchPage.h"
#include "viewer/LauncherPage.h"
#include "viewer/ViewerPage.h"

#include <memory>

namespace quillock::test {

struct WindowParts
{
    std::unique_ptr<MainWindow> window;
    WindowFrame* fr = nullptr;
    BatchPage* bp = nullptr;
    ViewerPage* vp = nullptr;
    LauncherPage* lp = nullptr;
    // The window's frame and its pages, for the window just made.
    void Bind()
    {
        fr = &window->Frame();
        bp = &window->BatchTab();
        vp = &window->ViewerTab();
        lp = &window->LauncherTab();
    }
};

} // namespace quillock::test
