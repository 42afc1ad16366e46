// The simulated desktop.
