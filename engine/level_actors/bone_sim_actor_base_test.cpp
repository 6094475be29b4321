// Bone-sim actor tests.
