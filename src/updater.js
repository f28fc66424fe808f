// Update module of the page: intentionally inert until in-app updates land, so the data-updates elements stay hidden.
