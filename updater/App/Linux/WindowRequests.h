#pragma once

// Sends the window requests that JUCE has queued on its X connection to the server now.
void sendQueuedWindowRequests();
