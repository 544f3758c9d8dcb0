// Linux HID layer.
