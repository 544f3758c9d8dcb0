// Simulated HID layer.
