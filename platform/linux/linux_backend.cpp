// The Linux desktop backend.
