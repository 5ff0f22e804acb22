[view]
	col　pad:(4, 8) a::b:1 w(")")
		@c "x" t"y"
