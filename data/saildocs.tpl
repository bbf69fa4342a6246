send ş
quit