// Placeholder until the platform layer has sources of its own.
