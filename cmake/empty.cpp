// Stands in for a subsystem that has no module yet.
