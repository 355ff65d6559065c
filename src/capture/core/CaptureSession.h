#pragma once

class CapturePipeline;
class CaptureStore;
class CaptureWindow;

// The live capture as the modules receive it: the store, the window of rows over it and the
// pipeline that appends to it. Owned by the main window.
struct CaptureSession
{
    CaptureStore& store;
    CaptureWindow& window;
    CapturePipeline& pipeline;
};
